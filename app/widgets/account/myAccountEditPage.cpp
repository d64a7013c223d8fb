/*
 * Shows and edits the signed-in user's account by switching one stacked layout between loader,
 * error card and form. loadMyAccount() fetches the account into _myaccount, initFormControllers()
 * copies it into the fields, and _handleUpdateMyAccount() reads them back and posts the changes.
 * Bus reload messages, a saved wallpaper, an uploaded picture and an update without an answer lead
 * back into loadMyAccount(). The work runs in detached coroutines that hold the page by QPointer
 * and test it before touching it again after a wait. _loading, _error and _myaccount decide the
 * view, so _rebuild() must follow a change to them.
 */
#include "app/widgets/account/myAccountEditPage.h"

#include "app/globals/bus.h"
#include "app/globals/bus_actions.h"
#include "app/globals/bus_message.h"
#include "app/globals/pictureFetch.h"
#include "app/globals/process.h"
#include "app/globals/session.h"
#include "app/models/sessionModel.h"
#include "app/ui/components/spacing.h"
#include "app/ui/snackBar.h"
#include "app/widgets/account/splashSheet.h"
#include "app/widgets/login/loginPage2_controls.h"
#include "app/zeph_kit_core/components/loader/loader1.h"
#include "app/zeph_kit_core/components/material_glyph.h"
#include "app/zeph_kit_core/components/navigation_bar.h"
#include "app/zeph_kit_core/extensions/widget_extension/gesture_extension.h"
#include "app/zeph_kit_core/theme/kit_fonts.h"
#include "app/zeph_kit_core/theme/kit_theme.h"
#include "base/async.h"
#include "base/console.h"
#include "base/endpoints.h"
#include "base/json_read.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kFormMaxWidth = 430;
constexpr char32_t kErrorGlyph = 0xe000;

QLabel *plain(const QString &text, double size, int weight = 400)
{
    auto *label = new QLabel(text);
    // Without this Qt guesses the format, and a company name containing tags would be rendered as
    // rich text instead of shown literally.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(ZKFonts::text(size, weight));
    return label;
}

// Frame for the loading and error views; the form does without it. The body takes the stretch, so
// the title bar keeps its own height.
QWidget *appBarPage(QWidget *body)
{
    auto *page = new QWidget();
    page->setAutoFillBackground(true);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new TitleNavigationBar(QStringLiteral("Edit My Account"), 60, page));
    column->addWidget(body, 1);
    return page;
}

// A picture area that shows a picture once its address resolves
// (Globals::getImgUrl), and a fill until then or without one.
class AccountPicture final : public QWidget {
public:
    AccountPicture(bool round, QWidget *parent) : QWidget(parent), _round(round) {}

    void show(const QString &address, QColor waiting, QColor none)
    {
        // Dropping the old picture first means a repeated call falls back to the fill until the
        // new bytes arrive.
        _picture = QImage();
        _fill = address.isEmpty() ? none : waiting;
        update();
        if (address.isEmpty())
            return;
        QPointer<AccountPicture> self(this);
        // The view and address are passed as parameters, not captured: a coroutine keeps copies of
        // its parameters, while captures would die with this temporary lambda at the first
        // suspension.
        detach(
            [](QPointer<AccountPicture> view, QString url) -> QCoro::Task<void> {
                const std::optional<QString> resolved = co_await Globals::getImgUrl(url);
                if (!view || !resolved)
                    co_return;
                const std::optional<QByteArray> bytes = co_await pictureFetch::get(
                    QUrl(*resolved), pictureFetch::Body::keep, QPointer<QObject>(view.data()));
                if (!view || !bytes)
                    co_return;
                // Bytes that are no readable image give a null QImage, so the waiting fill stays
                // and showsPicture() remains false.
                view->_picture = QImage::fromData(*bytes);
                view->update();
            }(self, address),
            QStringLiteral("getImgUrl"));
    }
    [[nodiscard]] bool showsPicture() const { return !_picture.isNull(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        if (_round)
            clip.addEllipse(QRectF(rect()));
        else
            clip.addRect(QRectF(rect()));
        // The clip has to be set before the fill, or a round picture would get square, filled
        // corners.
        painter.setClipPath(clip);
        painter.fillRect(rect(), _fill);
        if (!_picture.isNull()) {
            // Scales to cover the area and centres the excess outside it. A 120x80 picture in a
            // 60x60 area becomes 90x60 and is drawn from x = -15, losing 15 pixels on each side.
            const QSize covered = _picture.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
            painter.drawImage(QRect((width() - covered.width()) / 2, (height() - covered.height()) / 2, covered.width(),
                                    covered.height()),
                              _picture);
        }
    }

private:
    bool _round;
    QColor _fill = Qt::darkGray;
    QImage _picture;
};

} // namespace

MyAccountEditPage::MyAccountEditPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MyAccountEditPage"));
    _views = new QStackedLayout(this);
    // The order of these three calls fixes the indexes that _rebuild() uses: 0 loader, 1 error, 2
    // form.
    _views->addWidget(_buildLoading());
    _views->addWidget(_buildError());
    _views->addWidget(_buildForm());
    _accountSubscription =
        Globals::app().accountStreamController.listen([this](const QString &text) { _onAccountMessage(text); });
    // _loading starts out true and no account is held yet, so this first call selects the loader.
    _rebuild();
    detach(loadMyAccount(), QStringLiteral("loadMyAccount()"));
}

MyAccountEditPage::~MyAccountEditPage()
{
    // The listener captured a bare this, so a message delivered after destruction would reach a
    // dead page unless the subscription ends here.
    _accountSubscription.cancel();
}

QWidget *MyAccountEditPage::_buildLoading()
{
    auto *body = new QWidget();
    auto *centre = new QVBoxLayout(body);
    centre->addStretch(1);
    centre->addWidget(new ZKLoader1(), 0, Qt::AlignCenter);
    centre->addStretch(1);
    return appBarPage(body);
}

QWidget *MyAccountEditPage::_buildError()
{
    auto *body = new QWidget();
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 16);
    auto *card = new QWidget();
    card->setObjectName(QStringLiteral("accountErrorCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    // The selector names the card's object, which keeps the white box and its radius off the glyph
    // and the text inside it.
    card->setStyleSheet(QStringLiteral("QWidget#accountErrorCard { background: white; border-radius: 8px; }"));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(16, 16, 16, 16);
    row->addWidget(new MaterialGlyphView(MaterialGlyph{kErrorGlyph}, 32, ZKPalette::red, card), 0, Qt::AlignTop);
    QLabel *text = plain(QStringLiteral("There was an error processing your request. Admin has been notified. Please "
                                        "try again later or email ") +
                             Endpoints::supportEmail(),
                         16);
    text->setObjectName(QStringLiteral("accountErrorText"));
    row->addWidget(text, 1);
    column->addWidget(card);
    column->addStretch(1);
    return appBarPage(body);
}

// Creates a field and registers it in _fields. That list serves the lookup by hint, the Enter key
// connections and the clearing of the modified flags, so a field made any other way would miss all
// three.
QLineEdit *MyAccountEditPage::_addField(const QString &hint, const QString &name)
{
    QLineEdit *edit = loginControls::field(name, hint);
    _fields << edit;
    return edit;
}

// Searches by placeholder, which makes the visible hint the key as well. Changing a hint in
// _buildForm() means changing it in initFormControllers() and _handleUpdateMyAccount() too; of two
// equal hints the first one added wins.
QLineEdit *MyAccountEditPage::field(const QString &hint) const
{
    for (QLineEdit *edit : _fields) {
        if (edit->placeholderText() == hint)
            return edit;
    }
    return nullptr;
}

QWidget *MyAccountEditPage::_buildForm()
{
    // The sheet covers the lower 80% of the page, and its column of rows grows no wider than
    // kFormMaxWidth.
    auto *sheet = new SplashSheet(0.8, kFormMaxWidth);
    QVBoxLayout *form = sheet->content();

    auto *header = new QWidget();
    header->setFixedHeight(150);
    auto *wallpaper = new AccountPicture(false, header);
    wallpaper->setObjectName(QStringLiteral("accountWallpaper"));
    // What is kept is the widget returned by tapGesture(), with the picture inside it.
    // initFormControllers() finds that picture again by its object name, so the name must stay the
    // same in both places.
    _wallpaper = GestureExtension::tapGesture(
        wallpaper, [this] { detach(_handleOpenWallpaperDialog(), QStringLiteral("_handleOpenWallpaperDialog()")); });
    _wallpaper->setParent(header);
    auto *avatar = new AccountPicture(true, header);
    avatar->setObjectName(QStringLiteral("accountPicture"));
    avatar->setFixedSize(60, 60);
    _picture = GestureExtension::tapGesture(avatar, [this] { detach(_showPicker(), QStringLiteral("_showPicker()")); });
    // Siblings are painted in child order, so parenting this one after _wallpaper puts it in front
    // where the two overlap.
    _picture->setParent(header);
    // One cell: the picture lies in front of the wallpaper, centred at the header's bottom.
    auto *headerLayout = new QGridLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    // The header is 150 high and the wallpaper fills its top 110. The 60 high picture at the
    // bottom starts at 90 and so covers the wallpaper's last 20 pixels.
    _wallpaper->setFixedHeight(110);
    headerLayout->addWidget(_wallpaper, 0, 0, Qt::AlignTop);
    headerLayout->addWidget(_picture, 0, 0, Qt::AlignHCenter | Qt::AlignBottom);
    form->addWidget(header);

    form->addWidget(loginControls::title(QStringLiteral("Change Name")));
    form->addWidget(_addField(QStringLiteral("First Name"), QStringLiteral("firstName")));
    form->addWidget(_addField(QStringLiteral("Last Name"), QStringLiteral("lastName")));
    form->addWidget(new VerticalSpacing());

    _companyCard = new QWidget();
    _companyCard->setObjectName(QStringLiteral("companyCard"));
    _companyCard->setAttribute(Qt::WA_StyledBackground);
    _companyCard->setStyleSheet(QStringLiteral("QWidget#companyCard { background: #F1F1F1; border-radius: 8px; }"));
    auto *company = new QVBoxLayout(_companyCard);
    company->addWidget(plain(QStringLiteral("COMPANY/BUSINESS INFO"), 16, 600));
    // A label rather than a field: the company name is shown here but cannot be edited. It stays
    // empty until initFormControllers() fills it.
    _companyName = plain(QString(), 16);
    _companyName->setObjectName(QStringLiteral("companyName"));
    company->addWidget(_companyName);
    company->addWidget(loginControls::caption(QStringLiteral("Company/Business name")));
    for (const auto &[hint, name] :
         {std::pair{QStringLiteral("Job title"), QStringLiteral("jobTitle")},
          std::pair{QStringLiteral("Company/business address"), QStringLiteral("companyAddress")},
          std::pair{QStringLiteral("Apt,Suite,Unit#"), QStringLiteral("companyAddress2")}}) {
        company->addWidget(_addField(hint, name));
        company->addWidget(loginControls::caption(hint));
    }
    form->addWidget(_companyCard);
    form->addWidget(new VerticalSpacing());

    form->addWidget(loginControls::title(QStringLiteral("CONTACT INFO")));
    form->addWidget(_addField(QStringLiteral("Phone#"), QStringLiteral("phone")));
    form->addWidget(loginControls::caption(QStringLiteral("Phone#")));
    form->addWidget(new VerticalSpacing());

    form->addWidget(loginControls::title(QStringLiteral("Change Password")));
    QLineEdit *oldPassword = _addField(QStringLiteral("Old Password"), QStringLiteral("oldPassword"));
    QLineEdit *newPassword = _addField(QStringLiteral("New Password"), QStringLiteral("newPassword"));
    loginControls::hideText(oldPassword);
    loginControls::hideText(newPassword);
    form->addWidget(oldPassword);
    form->addWidget(newPassword);
    form->addWidget(new VerticalSpacing());

    form->addWidget(loginControls::title(QStringLiteral("Change Address")));
    form->addWidget(_addField(QStringLiteral("Address"), QStringLiteral("address")));
    form->addWidget(new VerticalSpacing());

    _continue = loginControls::mainButton(QStringLiteral("accountContinue"), QStringLiteral("Continue"));
    form->addWidget(_continue);
    _cancel = loginControls::mainButton(QStringLiteral("accountCancel"), QStringLiteral("Cancel"));
    form->addWidget(_cancel);
    form->addStretch(1);

    connect(_continue, &QPushButton::clicked, this,
            [this] { detach(_handleUpdateMyAccount(), QStringLiteral("_handleUpdateMyAccount()")); });
    // The page lives in the shell's page stack, not as a route of its own:
    // "Cancel" drops the edits and shows the last loaded values again.
    connect(_cancel, &QPushButton::clicked, this, [this] { initFormControllers(); });
    // Enter in any field does what "Continue" does.
    for (QLineEdit *edit : std::as_const(_fields))
        connect(edit, &QLineEdit::returnPressed, _continue, &QPushButton::click);
    return sheet;
}

void MyAccountEditPage::_onAccountMessage(const QString &text)
{
    print(QStringLiteral("+++++++++++++++++++ 1549: homePage _attachStreamListener(data = ") + text + QLatin1Char(')'));
    // Other actions on this stream are only printed. A reload that arrives while the user is
    // typing is harmless to the typing, since loadMyAccount() keeps modified fields once an
    // account is held.
    if (BusMessage::parse(text).action() == BusAction::reload)
        detach(loadMyAccount(), QStringLiteral("loadMyAccount()"));
}

// An error outranks a held account: a failed reload hides the form although _myaccount is still
// set. The next loadMyAccount() clears _error, which brings the form back at once, without the
// loader.
void MyAccountEditPage::_rebuild()
{
    // A loaded form stays while the account loads again (the shell asks for
    // that on each of its builds): the fields keep the focus and the user's
    // place in them, and Tab goes on from there.
    if (_error)
        _views->setCurrentIndex(1);
    else if (_myaccount)
        _views->setCurrentIndex(2);
    else
        _views->setCurrentIndex(_loading ? 0 : 1);
}

QCoro::Task<void> MyAccountEditPage::loadMyAccount()
{
    // The page may be deleted while this coroutine is suspended, so each co_await below is
    // followed by a test of self before a member is used.
    QPointer<MyAccountEditPage> self(this);
    _loading = true;
    _error = false;
    _rebuild();
    co_await nextTurn();
    if (!self)
        co_return;
    // Only the presence of the settings matters here; their content is not read. Without them the
    // account is not requested and the error view appears.
    const std::optional<AccountEditSettings> settings = co_await accountEdit::initAccountEdit();
    if (!self)
        co_return;
    if (!settings) {
        _error = true;
        _loading = false;
        _rebuild();
        co_return;
    }
    // An exception from fetching the account or from filling the form ends in the error view
    // instead of leaving the coroutine.
    try {
        MyAccountModel account = co_await accountEdit::getEdit();
        if (!self)
            co_return;
        // A reload under a form the user may be typing in keeps the typing.
        const bool reload = _myaccount.has_value();
        // Whether this is a reload had to be noted before this assignment, because afterwards
        // _myaccount always holds a value.
        _myaccount = std::move(account);
        // The session's profile follows the account only when its address line changed.
        UserProfileModel &held = Globals::session->user.profile;
        if (_myaccount->profile.address.address != held.address.address) {
            held = _myaccount->profile;
            // held is a reference into the session, so the profile is already replaced when the
            // save starts. The save is detached and the form does not wait for it.
            detach(Globals::session->save(), QStringLiteral("SessionModel.save()"));
        }
        initFormControllers(reload);
    } catch (const std::exception &e) {
        // The exception may come out of the wait for getEdit(), by which time the page can be
        // gone.
        if (!self)
            co_return;
        print(QStringLiteral("exception: ") + QString::fromUtf8(e.what()));
        _error = true;
    }
    _loading = false;
    _rebuild();
}

void MyAccountEditPage::initFormControllers(bool keepEdits)
{
    if (!_myaccount)
        return;
    // Besides supplying the texts below, _hidden is the base of the next update, which carries
    // along the form values that have no field.
    _hidden = accountEdit::Form::of(*_myaccount);
    const auto set = [this, keepEdits](const QString &hint, const QString &text) {
        // setText() resets the modified flag, so isModified() is true just for fields the user
        // changed since the last fill. A field the user emptied counts as changed and stays empty
        // on a reload. Cancel passes no keepEdits and overwrites everything.
        if (QLineEdit *edit = field(hint); edit && !(keepEdits && edit->isModified()))
            edit->setText(text);
    };
    set(QStringLiteral("First Name"), _hidden.firstName);
    set(QStringLiteral("Last Name"), _hidden.lastName);
    set(QStringLiteral("Address"), _hidden.address);
    set(QStringLiteral("Phone#"), _hidden.phone);
    set(QStringLiteral("Old Password"), QString());
    set(QStringLiteral("New Password"), QString());
    set(QStringLiteral("Job title"), _hidden.jobTitle);
    set(QStringLiteral("Company/business address"), _hidden.companyAddress);
    set(QStringLiteral("Apt,Suite,Unit#"), _hidden.companyAddress2);
    _companyName->setText(_hidden.companyName);
    // Hiding the card does not take its fields out of use: they are still filled here and still
    // read by _handleUpdateMyAccount().
    _companyCard->setVisible(_myaccount->roleId == QLatin1String("business"));
    // AccountPicture has no Q_OBJECT macro, so it is looked up as a plain QWidget by name and then
    // cast. The cast holds because _buildForm() gives that name to an AccountPicture.
    static_cast<AccountPicture *>(_wallpaper->findChild<QWidget *>(QStringLiteral("accountWallpaper")))
        ->show(accountEdit::wallpaperAddress(*_myaccount), QColor(0x21, 0x96, 0xF3), QColor(0x30, 0x30, 0x30));
    // Both fills are the same grey, so a missing picture looks like one that is still loading.
    static_cast<AccountPicture *>(_picture->findChild<QWidget *>(QStringLiteral("accountPicture")))
        ->show(accountEdit::avatarAddress(), Qt::lightGray, Qt::lightGray);
}

QCoro::Task<void> MyAccountEditPage::_handleUpdateMyAccount()
{
    QPointer<MyAccountEditPage> self(this);
    SnackBar::show(this, QStringLiteral("Processing Data"));
    if (!_myaccount)
        co_return;
    // Starts from a copy of _hidden so that values without a field, such as the company name, go
    // along unchanged; the nine fields then overwrite their own entries.
    accountEdit::Form form = _hidden;
    form.firstName = field(QStringLiteral("First Name"))->text();
    form.lastName = field(QStringLiteral("Last Name"))->text();
    form.address = field(QStringLiteral("Address"))->text();
    form.phone = field(QStringLiteral("Phone#"))->text();
    form.oldPassword = field(QStringLiteral("Old Password"))->text();
    form.newPassword = field(QStringLiteral("New Password"))->text();
    form.jobTitle = field(QStringLiteral("Job title"))->text();
    form.companyAddress = field(QStringLiteral("Company/business address"))->text();
    form.companyAddress2 = field(QStringLiteral("Apt,Suite,Unit#"))->text();
    // Must run before the write-back below, which takes its texts from form as this call leaves
    // it.
    Json changes = accountEdit::changesMap(form, *_myaccount);
    // The fields the map sends as they are go back trimmed.
    field(QStringLiteral("Old Password"))->setText(form.oldPassword);
    field(QStringLiteral("New Password"))->setText(form.newPassword);
    field(QStringLiteral("Job title"))->setText(form.jobTitle);
    field(QStringLiteral("Company/business address"))->setText(form.companyAddress);
    field(QStringLiteral("Apt,Suite,Unit#"))->setText(form.companyAddress2);
    _hidden = form;
    // What was typed is sent: a reload from here on shows what the service holds.
    for (QLineEdit *edit : std::as_const(_fields))
        edit->setModified(false);
    // Nothing above suspends, so a bus reload cannot slip in between reading the fields and
    // clearing their flags. Text typed during this wait is marked modified again.
    const accountEdit::UpdateOutcome outcome = co_await accountEdit::postUpdateMyAccount(std::move(changes));
    if (!self)
        co_return;
    if (outcome == accountEdit::UpdateOutcome::noAnswer) {
        // The edit may have been stored: the page shows what the service holds.
        SnackBar::show(this, tr("No answer from the server in time: showing what it holds"));
        // With the flags cleared above, this reload replaces the sent texts by the stored ones and
        // keeps only what was typed during the wait.
        co_await loadMyAccount();
        co_return;
    }
    SnackBar::show(this, outcome == accountEdit::UpdateOutcome::stored ? QStringLiteral("Update success!")
                                                                       : QStringLiteral("Update failed!"));
    _rebuild();
}

QCoro::Task<void> MyAccountEditPage::_handleOpenWallpaperDialog()
{
    QPointer<MyAccountEditPage> self(this);
    // Calling an empty std::function throws, so an unset picker is caught here and the tap does
    // nothing but print.
    if (!wallpaperPicker) {
        print(QStringLiteral("MyAccountEditPage: no drive picker to choose a wallpaper from"));
        co_return;
    }
    const std::optional<FileModel> file = co_await wallpaperPicker();
    if (!self || !file)
        co_return;
    const bool saved = co_await accountEdit::saveAsWallpaper(file->id);
    // The wallpaper's address is derived from the account, so the new one appears only after the
    // account is loaded again.
    if (self && saved)
        co_await loadMyAccount();
}

QCoro::Task<void> MyAccountEditPage::_showPicker()
{
    QPointer<MyAccountEditPage> self(this);
    if (!picturePicker) {
        print(QStringLiteral("MyAccountEditPage: no picture picker"));
        co_return;
    }
    const std::optional<QString> path = co_await picturePicker(QStringLiteral("Image"), accountEdit::avatarAddress());
    if (!self || !path)
        co_return;
    co_await nextTurn();
    // The upload needs only the path, so it goes ahead even if the page has closed meanwhile; self
    // matters again just for the reload.
    const bool sent = co_await accountEdit::uploadAvatar(*path);
    if (self && sent)
        co_await loadMyAccount();
}
