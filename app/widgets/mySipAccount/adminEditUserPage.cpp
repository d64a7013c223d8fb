/*
 * Fills the form from an existing user and sends the changes to the join. submit() trims the text
 * fields and defers to _send(), which reads them again and closes the page with the result
 * "reload" for whoever opened it. The user name comes from _user and has no field here, so it
 * cannot be changed.
 */
#include "app/widgets/mySipAccount/adminEditUserPage.h"

#include "app/models/sip/sipJoinModel.h"
#include "app/ui/components/spacing.h"
#include "app/ui/pageResult.h"
#include "app/widgets/mySipAccount/adminParts.h"
#include "base/async.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kEditFormMaxWidth = 430;
constexpr int kEditFormExtensionLines = 5;

} // namespace

// The user is moved into _user, so the body must read _user; the parameter no longer holds the
// data.
AdminEditUserPage::AdminEditUserPage(std::shared_ptr<SipJoinModel> join, QvUserModel user, QWidget *parent)
    : AdminUserForm(std::move(join), QStringLiteral("Edit User/Extension"), kEditFormMaxWidth, parent),
      _user(std::move(user))
{
    setObjectName(QStringLiteral("AdminEditUserPage"));
    rows()->addWidget(roleRow());
    _role->setText(_user.roleid);
    rows()->addWidget(new VerticalSpacing(this));
    rows()->addWidget(namesRow());
    _firstname->setText(_user.firstname);
    _lastname->setText(_user.lastname);
    rows()->addWidget(new VerticalSpacing(this));
    rows()->addWidget(adminParts::textField(QStringLiteral("Extension"), QStringLiteral("(Optional) Extension#."),
                                            kEditFormExtensionLines, &_extensions, this));
    _extensions->setObjectName(QStringLiteral("extensionsField"));
    // Puts one number on each line: extensions 101 and 102 give "101", a line break, "102" and a
    // last line break, which submit() trims off.
    QString numbers;
    for (const ExtensionModel &e : _user.extens)
        numbers += e.number + QLatin1Char('\n');
    _extensions->setPlainText(numbers);
    rows()->addWidget(new VerticalSpacing(this));
    addEmailBlockAndButtons(false);
    rows()->addStretch(1);
}

// The names are not touched here; _send() trims them as it reads them.
void AdminEditUserPage::submit()
{
    _role->setText(_role->text().trimmed());
    _extensions->setPlainText(_extensions->toPlainText().trimmed());
    _subject->setText(_subject->text().trimmed());
    _body->setPlainText(_body->toPlainText().trimmed());
    // Runs on the next event loop turn, and not at all if the page is gone by then.
    QTimer::singleShot(0, this, [this] { detach(_send(), QStringLiteral("adminEditUser()")); });
}

QCoro::Task<void> AdminEditUserPage::_send()
{
    // The page may close during the request, so self guards the closing step, while the local join
    // pointer keeps the join alive until the request is done.
    QPointer<AdminEditUserPage> self(this);
    const bool mail = _emailFlag->isChecked();
    const std::shared_ptr<SipJoinModel> join = _sipj;
    // Named first: g++ 12 destroys a conditional's temporary twice inside co_await.
    QString subject = mail ? _subject->text() : QString();
    QString body = mail ? _body->toPlainText() : QString();
    // Role and extensions are sent in lower case, the names as typed. The extensions go as one
    // text, with their line breaks.
    co_await join->adminEditUser(_user.username, _firstname->text().trimmed(), _lastname->text().trimmed(),
                                 _role->text().toLower(), _extensions->toPlainText().toLower(), std::move(subject),
                                 std::move(body));
    if (self)
        pageResult::close(this, QStringLiteral("reload"));
}

// Changes the fields only; _user keeps the role and extensions the page was opened with.
void AdminEditUserPage::refresh()
{
    _extensions->clear();
    _role->setText(QStringLiteral("Guest"));
}
