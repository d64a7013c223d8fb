/*
 * Collects the details of a new user, checks them and sends them to the join. submit() tidies the
 * fields in place and builds the validation text, then on the next event loop turn either shows
 * that text or starts _send(). _send() reads the fields again rather than taking values from
 * submit(), so the tidied text must be written back before it runs. The role, name and e-mail text
 * fields come from AdminUserForm.
 */
#include "app/widgets/mySipAccount/adminAddUserPage.h"

#include "app/models/sip/sipJoinModel.h"
#include "app/ui/components/spacing.h"
#include "app/ui/snackBar.h"
#include "app/widgets/mySipAccount/adminParts.h"
#include "app/zeph_kit_core/helper/navigation_service.h"
#include "app/zeph_kit_core/theme/kit_theme.h"
#include "base/async.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kAddFormMaxWidth = 375;
// Compared with the trimmed e-mail address: three characters are refused, four pass.
constexpr int kAddFormShortestUsername = 4;
const QString kAddFormGuest = QStringLiteral("Guest");

// Writes the result back into the field, so the user sees, and _send() later reads, exactly the
// value that was checked.
QString addFormNormalized(QLineEdit *field, bool lower)
{
    const QString text = lower ? field->text().trimmed().toLower() : field->text().trimmed();
    field->setText(text);
    return text;
}

} // namespace

AdminAddUserPage::AdminAddUserPage(std::shared_ptr<SipJoinModel> join, QWidget *parent)
    : AdminUserForm(std::move(join), QStringLiteral("Add User/Extension"), kAddFormMaxWidth, parent)
{
    setObjectName(QStringLiteral("AdminAddUserPage"));
    // The field's pointer comes back through the &_email argument, so it can be used only after
    // this call.
    rows()->addWidget(
        adminParts::lineField(QStringLiteral("Email address"), QStringLiteral("Enter email addres."), &_email, this));
    _email->setObjectName(QStringLiteral("emailField"));
    rows()->addWidget(new VerticalSpacing(this));
    rows()->addWidget(roleRow());
    _role->setText(kAddFormGuest);
    rows()->addWidget(new VerticalSpacing(this));
    rows()->addWidget(adminParts::lineField(QStringLiteral("Extension"), QStringLiteral("(Optional) Extension#."),
                                            &_extension, this));
    _extension->setObjectName(QStringLiteral("extensionField"));
    rows()->addWidget(new VerticalSpacing(this));
    rows()->addWidget(namesRow());
    rows()->addWidget(new VerticalSpacing(this));
    addEmailBlockAndButtons(true);
    // Stays hidden until submit() finds something to report.
    _validationLine = adminParts::plainLabel(QString(), 15, this);
    _validationLine->setObjectName(QStringLiteral("validationText"));
    _validationLine->setStyleSheet(QStringLiteral("color: %1;").arg(ZKPalette::css(ZKPalette::red)));
    _validationLine->setContentsMargins(0, 12, 0, 0);
    _validationLine->hide();
    rows()->addWidget(_validationLine);
    rows()->addStretch(1);
}

void AdminAddUserPage::submit()
{
    // Clears the result of the previous attempt first, as the checks below append to _validation
    // and its being empty is what lets the form be sent.
    _validation.clear();
    _validationLine->hide();
    const QString firstname = addFormNormalized(_firstname, true);
    const QString lastname = addFormNormalized(_lastname, true);
    const QString email = addFormNormalized(_email, true);
    addFormNormalized(_role, false);
    addFormNormalized(_extension, false);
    addFormNormalized(_subject, false);
    _body->setPlainText(_body->toPlainText().trimmed());
    // The parts add up to one line: the address "ab" with no first name gives "Invalid Username,
    // Firstname".
    if (email.size() < kAddFormShortestUsername)
        _validation = QStringLiteral("Invalid Username");
    if (firstname.isEmpty())
        _validation += QStringLiteral(", Firstname");
    if (lastname.isEmpty())
        _validation += QStringLiteral(", Lastname");
    // The lambda reads _validation when it runs, one event loop turn later, and is dropped if the
    // page is destroyed before that.
    QTimer::singleShot(0, this, [this] {
        if (!_validation.isEmpty()) {
            _validationLine->setText(_validation);
            _validationLine->show();
            SnackBar::show(this, _validation + QLatin1Char('!'));
            return;
        }
        detach(_send(), QStringLiteral("adminAddUser()"));
    });
}

QCoro::Task<void> AdminAddUserPage::_send()
{
    // The form may be closed while the request runs, so self is tested before closing it. The
    // local join pointer keeps the join alive for the whole request.
    QPointer<AdminAddUserPage> self(this);
    const bool mail = _emailFlag->isChecked();
    const std::shared_ptr<SipJoinModel> join = _sipj;
    // Named first: g++ 12 destroys a conditional's temporary twice inside co_await.
    QString subject = mail ? _subject->text() : QString();
    QString body = mail ? _body->toPlainText() : QString();
    co_await join->adminAddUser(_firstname->text(), _lastname->text(), _email->text(), QString(),
                                _role->text().toLower(), _extension->text().toLower(), std::move(subject),
                                std::move(body));
    if (self)
        NavigationService::instance().closePopup(this);
}

// Puts the role back to the value the constructor sets.
void AdminAddUserPage::refresh()
{
    _email->clear();
    _firstname->clear();
    _lastname->clear();
    _extension->clear();
    _role->setText(kAddFormGuest);
}
