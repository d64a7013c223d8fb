/*
 * Builds one user's page as a column of cards and runs the requests its buttons start. The
 * constructor sets up the fixed frame once, while _buildLeftSide() fills the scrolled part from
 * _user and is run again when _user changes. The block, remove and delete handlers are coroutines
 * that wait for pbxApi, check that the page still exists, and then either close it with a result
 * or redraw it. QvUsersPage opens this page and acts on that result: "reload" fetches the list
 * again and "edit" opens the edit form. _user is the page's own copy, so a change here does not
 * reach the list by itself.
 */
#include "app/widgets/mySipAccount/qvUserDetailPage.h"

#include "app/globals/session.h"
#include "app/models/myPhone/extensionModel.h"
#include "app/models/myPhone/moreQvUsersModel.h"
#include "app/models/sessionModel.h"
#include "app/models/sip/sipJoinModel.h"
#include "app/services/pbxApi.h"
#include "app/ui/components/networkAvatar.h"
#include "app/ui/components/phoneGlyph.h"
#include "app/ui/components/spacing.h"
#include "app/ui/pageResult.h"
#include "app/utils/pictureAddress.h"
#include "app/widgets/mySipAccount/adminParts.h"
#include "app/zeph_kit_core/extensions/widget_extension/gesture_extension.h"
#include "app/zeph_kit_core/theme/kit_theme.h"
#include "base/async.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kDetailMaxWidth = 430;

// Makes a card with red text that reacts to a tap. The object name is set on the widget
// tapGesture() returns, which is also the one the caller puts in its layout.
QWidget *detailRedEntry(const QString &text, const QString &name, std::function<void()> onTap)
{
    QWidget *card = adminParts::card(nullptr);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(16, 14, 16, 14);
    auto *label = adminParts::plainLabel(text, 16, card);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(ZKPalette::css(ZKPalette::red)));
    row->addWidget(label);
    row->addStretch(1);
    QWidget *target = GestureExtension::tapGesture(card, std::move(onTap));
    target->setObjectName(name);
    return target;
}

} // namespace

// A null join is replaced by SipJoinModel::init(), so that isAdmin() and the requests can use
// _sipj without checking it.
QvUserDetailPage::QvUserDetailPage(QvUserModel user, std::shared_ptr<SipJoinModel> join, QWidget *parent)
    : QWidget(parent), _user(std::move(user)), _sipj(join ? std::move(join) : SipJoinModel::init())
{
    setObjectName(QStringLiteral("QvUserDetailPage"));
    setAutoFillBackground(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(adminParts::appBar(this));
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setMaximumWidth(kDetailMaxWidth);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: white; }"));
    _content = new QWidget();
    // _buildLeftSide() casts the content's layout to QVBoxLayout, so this exact type has to be in
    // place before the first build.
    new QVBoxLayout(_content);
    scroll->setWidget(_content);
    auto *body = new QHBoxLayout();
    body->addWidget(scroll, 1);
    // Takes the width left over once the scroll area reaches its maximum, which keeps the content
    // at the left edge: in a window 1000 pixels wide, about 570 stay empty on the right.
    body->addStretch(0);
    column->addLayout(body, 1);
    _buildLeftSide();
}

bool QvUserDetailPage::isAdmin() const
{
    return _sipj->myQvUser.roleid == QLatin1String("admin");
}

// Empties the content column and builds all cards again from the current _user, so it serves both
// the first display and later changes.
void QvUserDetailPage::_buildLeftSide()
{
    auto *column = static_cast<QVBoxLayout *>(_content->layout());
    while (QLayoutItem *item = column->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // deleteLater() acts only when control is back in the event loop. Hiding the widget at
            // once keeps the old cards from showing beside the new ones until then.
            w->hide();
            w->deleteLater();
        }
        // takeAt() hands the item over to the caller, and deleting the item does not delete its
        // widget. The final stretch has no widget, so for it this is the only step.
        delete item;
    }
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(0);
    // True when the page shows the signed-in user, who gets no entries for blocking or removing
    // themselves.
    const bool self = _user.username == Globals::session->user.username;

    QWidget *identity = adminParts::card(_content);
    auto *idColumn = new QVBoxLayout(identity);
    idColumn->setContentsMargins(16, 16, 16, 16);
    idColumn->setSpacing(6);
    auto *avatar = new NetworkAvatar(100, identity);
    avatar->setAddress(_user.username.isEmpty() ? pictureAddress::noImage() : pictureAddress::ofUser(_user.username));
    idColumn->addWidget(avatar, 0, Qt::AlignHCenter);
    // Two lines, the name and then the username. A user "u1" without a name is shown as "Unknown"
    // above "u1".
    for (const QString &text : {_user.name.isEmpty() ? QStringLiteral("Unknown") : _user.name, _user.username}) {
        auto *label = adminParts::plainLabel(text, 20, identity);
        label->setStyleSheet(QStringLiteral("color: #757575;"));
        label->setAlignment(Qt::AlignHCenter);
        idColumn->addWidget(label);
    }
    if (isAdmin()) {
        // Editing does not happen on this page: the button closes it with "edit", and the opener
        // then shows the edit form.
        QAbstractButton *edit = adminParts::iconAboveWord(
            PhoneGlyph::edit, QStringLiteral("Edit"), [this] { pageResult::close(this, QStringLiteral("edit")); },
            identity);
        edit->setObjectName(QStringLiteral("editUser"));
        idColumn->addWidget(edit, 0, Qt::AlignHCenter);
    }
    column->addWidget(identity);
    column->addWidget(new VerticalSpacing(_content));

    // Chat and Call are shown and enabled; nothing is asked of them here.
    QWidget *actions = adminParts::card(_content);
    actions->setFixedHeight(70);
    auto *actionRow = new QHBoxLayout(actions);
    actionRow->setSpacing(10);
    actionRow->addStretch(1);
    actionRow->addWidget(adminParts::iconAboveWord(
        PhoneGlyph::chat, QStringLiteral("Chat"), [] {}, actions));
    actionRow->addWidget(adminParts::iconAboveWord(
        PhoneGlyph::call, QStringLiteral("Call"), [] {}, actions));
    actionRow->addStretch(1);
    column->addWidget(actions);
    column->addWidget(new VerticalSpacing(_content));

    QWidget *extensions = adminParts::card(_content);
    extensions->setObjectName(QStringLiteral("userExtensionsCard"));
    auto *extColumn = new QVBoxLayout(extensions);
    extColumn->setContentsMargins(16, 4, 4, 4);
    for (const ExtensionModel &e : _user.extens) {
        // The row is a bare layout; its label and button are children of the card, so they go away
        // with the card on the next build.
        auto *row = new QHBoxLayout();
        auto *number = adminParts::plainLabel(QStringLiteral("#") + e.number, 16, extensions);
        number->setObjectName(QStringLiteral("userExtension"));
        row->addWidget(number, 1);
        // The number is copied into the handler because e refers to an element of _user.extens,
        // which is erased after a successful delete.
        QAbstractButton *remove = adminParts::iconButton(
            PhoneGlyph::deleteItem, tr("Delete"),
            [this, n = e.number] { detach(_deleteUserExtension(n), QStringLiteral("DELETE_USER_EXTENSION")); },
            extensions);
        remove->setObjectName(QStringLiteral("deleteExtension"));
        remove->setProperty("number", e.number);
        row->addWidget(remove);
        extColumn->addLayout(row);
    }
    column->addWidget(extensions);
    column->addWidget(new VerticalSpacing(_content));

    if (!self) {
        // The wording follows the current state and _blockCaller() sends the opposite one, so the
        // text names what a tap will do.
        column->addWidget(detailRedEntry(
            _user.isblocked ? QStringLiteral("Unblock this Caller") : QStringLiteral("Block this Caller"),
            QStringLiteral("blockUser"), [this] { detach(_blockCaller(), QStringLiteral("BLOCK_USER")); }));
        if (isAdmin()) {
            column->addWidget(new VerticalSpacing(_content));
            column->addWidget(detailRedEntry(QStringLiteral("Remove this user"), QStringLiteral("removeUser"),
                                             [this, name = _user.username] {
                                                 detach(_adminDeleteUser(name), QStringLiteral("ADMIN_DELETE_USER"));
                                             }));
        }
    }
    column->addStretch(1);
}

QCoro::Task<void> QvUserDetailPage::_adminDeleteUser(QString username)
{
    // Without a username there is nobody to name in the request, so none is sent.
    if (username.isEmpty())
        co_return;
    QPointer<QvUserDetailPage> self(this);
    // A failed request leaves the page open and unchanged. self is tested after the await because
    // the page may have closed meanwhile.
    if (co_await pbxApi::adminDeleteUser(_sipj, username) && self)
        pageResult::close(this, QStringLiteral("reload"));
}

QCoro::Task<void> QvUserDetailPage::_blockCaller()
{
    QPointer<QvUserDetailPage> self(this);
    // Sends the reverse of the current state: a blocked user is sent false, which unblocks.
    // _user.isblocked is not updated here, since success closes the page and the opener loads the
    // list again.
    if (co_await pbxApi::blockUser(_sipj, _user.username, !_user.isblocked) && self)
        pageResult::close(this, QStringLiteral("reload"));
}

QCoro::Task<void> QvUserDetailPage::_deleteUserExtension(QString number)
{
    QPointer<QvUserDetailPage> self(this);
    if (!co_await pbxApi::deleteUserExtension(_sipj, _user.username, number) || !self)
        co_return;
    // The deleted number leaves the view at once; the list brings the rest.
    std::erase_if(_user.extens, [&number](const ExtensionModel &e) { return e.number == number; });
    // The rebuild waits for a later turn of the event loop instead of running inside the resumed
    // coroutine, and it is dropped if the page is destroyed first.
    QTimer::singleShot(0, this, [this] { _buildLeftSide(); });
}
