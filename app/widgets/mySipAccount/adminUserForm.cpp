/*
 * Builds the frame of a user form and the rows that its subclasses share. The constructor sets up
 * the page and an empty column; a subclass then adds its rows and ends with
 * addEmailBlockAndButtons(), since rows appear in the order they are added. The field pointers
 * stay null until the function that makes the field has run. Submit and refresh are passed on to
 * the subclass through virtual calls, while close is dealt with here.
 */
#include "app/widgets/mySipAccount/adminUserForm.h"

#include "app/models/sip/sipJoinModel.h"
#include "app/ui/components/phoneGlyph.h"
#include "app/ui/components/spacing.h"
#include "app/widgets/mySipAccount/adminParts.h"
#include "app/zeph_kit_core/components/material_glyph.h"
#include "app/zeph_kit_core/extensions/string_extension.h"
#include "app/zeph_kit_core/helper/navigation_service.h"
#include "app/zeph_kit_core/theme/kit_fonts.h"
#include "app/zeph_kit_core/theme/kit_theme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

// A null join is replaced by the one from SipJoinModel::init(). The test runs before the move, so
// the pointer is still intact when it is checked.
AdminUserForm::AdminUserForm(std::shared_ptr<SipJoinModel> join, const QString &title, int maxWidth, QWidget *parent)
    : QWidget(parent), _sipj(join ? std::move(join) : SipJoinModel::init())
{
    // Auto fill paints the widget with the palette's Window color, so the white has to be set in
    // the palette.
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(adminParts::appBar(this, title));
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setMaximumWidth(maxWidth);
    // The content sits in the scroll area's viewport, hence the two child steps. Child selectors
    // also keep the rule away from fields deeper in the form.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: white; }"));
    auto *content = new QWidget();
    _rows = new QVBoxLayout(content);
    _rows->setContentsMargins(20, 20, 20, 20);
    _rows->setSpacing(0);
    // The scroll area becomes the owner of the content, which was made without a parent.
    scroll->setWidget(content);
    auto *body = new QHBoxLayout();
    // The scroll area takes the width up to its maximum, and the empty stretch beside it takes the
    // rest, so on a wide page the form stays at the left.
    body->addWidget(scroll, 1);
    body->addStretch(0);
    column->addLayout(body, 1);
    _loadRoles();
}

QColor AdminUserForm::_getColor(bool pressed, bool hovered, bool focused)
{
    // One true flag is enough for blue: hovered alone gives blue, and three false flags give red.
    return pressed || hovered || focused ? ZKPalette::blue : ZKPalette::red;
}

void AdminUserForm::_loadRoles()
{
    // The list is replaced and not added to, so a second call does not double the menu's entries.
    _roles = SipRoleModel::roles();
}

// Makes the role field and must run before _showPopupRoles(), which uses _role. The row has no
// parent yet; it gets one when the caller adds it to a layout.
QWidget *AdminUserForm::roleRow()
{
    auto *holder = new QWidget();
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(
        adminParts::lineField(QStringLiteral("Role/Group"), QStringLiteral("Enter Role/Group."), &_role, holder), 1);
    _role->setObjectName(QStringLiteral("roleField"));
    QAbstractButton *open = adminParts::iconButton(
        MaterialGlyph::arrowDropDown, tr("Roles"), [this] { _showPopupRoles(); }, holder);
    open->setObjectName(QStringLiteral("roleMenuButton"));
    // Bottom alignment puts the button beside the editor and not beside the label above it.
    row->addWidget(open, 0, Qt::AlignBottom);
    _roleHolder = holder;
    return holder;
}

// Sets _firstname and _lastname. Both fields have stretch 1 and so share the width equally. As
// with roleRow(), the caller has to place the returned row.
QWidget *AdminUserForm::namesRow()
{
    auto *holder = new QWidget();
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(20);
    row->addWidget(
        adminParts::lineField(QStringLiteral("Firstname"), QStringLiteral("Enter Firstname."), &_firstname, holder), 1);
    row->addWidget(
        adminParts::lineField(QStringLiteral("Lastname"), QStringLiteral("Enter Lastname."), &_lastname, holder), 1);
    _firstname->setObjectName(QStringLiteral("firstnameField"));
    _lastname->setObjectName(QStringLiteral("lastnameField"));
    return holder;
}

// Opens the menu without blocking. The menu deletes itself when closed, and _menu, a QPointer,
// then turns null on its own.
void AdminUserForm::_showPopupRoles()
{
    if (_menu)
        _menu->close();
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("roleMenu"));
    menu->setStyleSheet(QStringLiteral("QMenu::item { min-height: 48px; padding: 0 24px; }"));
    for (const SipRoleModel &role : _roles) {
        // QMenu reads an ampersand as a shortcut mark, so the entry's text goes through
        // withoutMnemonic(), while the field later gets role.name unchanged.
        QAction *item = menu->addAction(ZKStringExtension::withoutMnemonic(role.name));
        item->setData(role.id);
        // The name is copied because role refers into _roles, which _loadRoles() may replace while
        // the menu is open.
        connect(item, &QAction::triggered, this, [this, name = role.name] { _role->setText(name); });
    }
    _menu = menu;
    // The menu's top left is the role field's.
    menu->popup(_role->mapToGlobal(QPoint(0, 0)));
}

// Appends to the column, so it has to be called once and after the subclass's own rows.
void AdminUserForm::addEmailBlockAndButtons(bool emailFlag)
{
    auto *flagRow = new QHBoxLayout();
    _emailFlag = new QCheckBox(QStringLiteral("Email user when done."));
    _emailFlag->setObjectName(QStringLiteral("emailFlag"));
    _emailFlag->setChecked(emailFlag);
    _emailFlag->setFont(ZKFonts::text(15, 500));
    // The color %1 is for the idle box and %2 for the touched one. An unchecked box has a red
    // border that turns blue under the mouse; a checked one changes its fill too.
    const QString fill = QStringLiteral("QCheckBox::indicator { width: 18px; height: 18px; border-radius: 2px; "
                                        "border: 2px solid %1; } QCheckBox::indicator:checked { background: %1; } "
                                        "QCheckBox::indicator:hover, QCheckBox::indicator:pressed, "
                                        "QCheckBox:focus::indicator { border-color: %2; } "
                                        "QCheckBox::indicator:checked:hover, QCheckBox::indicator:checked:pressed, "
                                        "QCheckBox:focus::indicator:checked { background: %2; }")
                             .arg(_getColor(false, false, false).name(), _getColor(true, false, false).name());
    _emailFlag->setStyleSheet(fill);
    flagRow->addWidget(_emailFlag);
    flagRow->addStretch(1);
    _rows->addLayout(flagRow);
    _rows->addWidget(adminParts::lineField(QStringLiteral("Email subject"), QStringLiteral("Enter email subject."),
                                           &_subject, this));
    _subject->setObjectName(QStringLiteral("subjectField"));
    // Subject and body start filled in, so their hints show only after the user empties them.
    _subject->setText(subjectText);
    _rows->addWidget(
        adminParts::textField(QStringLiteral("Email body"), QStringLiteral("Enter email body."), 3, &_body, this));
    _body->setObjectName(QStringLiteral("bodyField"));
    _body->setPlainText(bodyText);
    _rows->addWidget(new VerticalSpacing(this));

    auto *buttons = new QHBoxLayout();
    buttons->setSpacing(10);
    auto *submitButton = new QPushButton(QStringLiteral("Submit"));
    submitButton->setObjectName(QStringLiteral("submitUser"));
    submitButton->setFont(ZKFonts::text(ZKSizes::buttonTitleSize, 600));
    // The virtual call happens at the click, when the subclass is fully built, so its own submit()
    // runs.
    connect(submitButton, &QPushButton::clicked, this, [this] { submit(); });
    _submit = submitButton;
    _refresh = adminParts::iconButton(
        PhoneGlyph::refresh, tr("Refresh"), [this] { refresh(); }, nullptr);
    _refresh->setObjectName(QStringLiteral("refreshUser"));
    _close = adminParts::iconButton(
        PhoneGlyph::close, tr("Close"), [this] { NavigationService::instance().closePopup(this); }, nullptr);
    _close->setObjectName(QStringLiteral("closeUser"));
    buttons->addWidget(_submit);
    buttons->addWidget(_refresh);
    buttons->addWidget(_close);
    buttons->addStretch(1);
    // The check box and the buttons were made without a parent; adding their layouts to the column
    // gives them one.
    _rows->addLayout(buttons);
}
