// The phone status in the shell's app bar, the extension sheet, and the
// routines that change the selected join and extension.
#include "app/homePage.h"

#include "app/globals/bus.h"
#include "app/globals/bus_actions.h"
#include "app/globals/bus_message.h"
#include "app/globals/join_status.h"
#include "app/globals/joins.h"
#include "app/globals/process.h"
#include "app/globals/session.h"
#include "app/globals/sessionGuard.h"
#include "app/models/sessionModel.h"
#include "app/models/sip/sipJoinModel.h"
#include "app/models/sip/sipModel.h"
#include "app/ui/components/phoneGlyph.h"
#include "app/ui/components/spacing.h"
#include "app/ui/snackBar.h"
#include "app/zeph_kit_core/components/custom_texts.h"
#include "app/zeph_kit_core/components/image/image1.h"
#include "app/zeph_kit_core/components/kit_box.h"
#include "app/zeph_kit_core/components/material_glyph.h"
#include "app/zeph_kit_core/extensions/widget_extension/gesture_extension.h"
#include "app/zeph_kit_core/helper/navigation_service.h"
#include "app/zeph_kit_core/theme/kit_theme.h"
#include "base/async.h"
#include "base/console.h"
#include "base/endpoints.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kAvatar = 40;
constexpr int kDot = 16;

bool isRegistered(const SipModel &sip)
{
    return sip.registrationState == platform::sip::RegistrationState::registered;
}

// The account picture: the user name is one path segment, escaped, so that
// no name can point the address anywhere else on the server.
QString avatarAddress(const QString &username)
{
    return Endpoints::uploadsBase() + QStringLiteral("/images/") +
           QString::fromLatin1(QUrl::toPercentEncoding(username)) + QStringLiteral(".png");
}

// A grey circle that shows the picture once it is known to load, with the
// registration dot over its bottom-right corner.
class Avatar final : public QWidget {
public:
    Avatar(bool registered, QWidget *parent) : QWidget(parent), _registered(registered)
    {
        setObjectName(QStringLiteral("PhoneStatusAvatar"));
        setProperty("registered", registered);
        setFixedSize(kAvatar + 4, kAvatar + 4);
    }

    void setPicture(const QString &address)
    {
        delete _picture;
        _picture = new ZKImage1(address, kAvatar, kAvatar, BoxFit::cover, std::nullopt, this);
        _picture->setGeometry(0, 0, kAvatar, kAvatar);
        _picture->hide(); // drawn clipped to the circle by this widget
        connect(_picture, &ZKImage1::loaded, this, [this] { update(); });
        _address = address;
        update();
    }

    [[nodiscard]] QString pictureAddress() const { return _address; }
    [[nodiscard]] bool registered() const { return _registered; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF circle(0, 0, kAvatar, kAvatar);
        p.setPen(Qt::NoPen);
        p.setBrush(ZKPalette::grey);
        p.drawEllipse(circle);
        if (_picture && !_picture->picture().isNull()) {
            QPainterPath clip;
            clip.addEllipse(circle);
            p.save();
            p.setClipPath(clip);
            p.drawImage(_picture->pictureRect(), _picture->picture());
            p.restore();
        }
        const QRectF dot(width() - kDot, height() - kDot, kDot, kDot);
        p.setBrush(_registered ? ZKPalette::green : ZKPalette::red);
        p.setPen(QPen(ZKPalette::white, 2));
        p.drawEllipse(dot.adjusted(1, 1, -1, -1));
    }

private:
    bool _registered;
    QPointer<ZKImage1> _picture;
    QString _address;
};

QLabel *boldText(const QString &text, double size)
{
    return makeAppText(text, size, 700, ZKPalette::darkText);
}

} // namespace

// ---------------------------------------------------------------- phone status

std::vector<std::shared_ptr<SipModel>> HomePageWidget::otherAccounts()
{
    std::vector<std::shared_ptr<SipModel>> others;
    for (const auto &sip : Globals::sips) {
        if (sip->sip_server != Globals::sipjoinSelected->hostname && sip->auth_user != selectedExtensionNumber)
            others.push_back(sip);
    }
    return others;
}

void HomePageWidget::buildPhoneStatus()
{
    if (_phoneStatus) {
        _appBarLayout->removeWidget(_phoneStatus);
        _phoneStatus->hide();
        _phoneStatus->deleteLater();
        _phoneStatus = nullptr;
    }
    if (Globals::sips.empty())
        return;
    const std::shared_ptr<SipModel> selected = Globals::sipSelected;
    if (selected->sip_server.isEmpty() || selected->auth_user.isEmpty()) {
        for (const auto &sip : Globals::sips) {
            if (!sip->sip_server.isEmpty() && !sip->auth_user.isEmpty()) {
                Globals::selectAccount(sip);
                if (!_phoneStatusRebuildPending) {
                    _phoneStatusRebuildPending = true;
                    QTimer::singleShot(0, this, [this] {
                        _phoneStatusRebuildPending = false;
                        rebuild();
                    });
                }
                break;
            }
        }
        return;
    }
    selectedExtensionNumber = selected->auth_user;
    _phoneStatus = makePhoneStatusCard();
    _appBarLayout->addWidget(_phoneStatus);
}

QWidget *HomePageWidget::makePhoneStatusCard()
{
    const std::shared_ptr<SipModel> selected = Globals::sipSelected;
    auto *card = new ZKBox();
    card->setObjectName(QStringLiteral("PhoneStatus"));
    card->setFill(ZKPalette::white);
    card->setRadius(8);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(12);

    auto *avatar = new Avatar(isRegistered(*selected), card);
    row->addWidget(avatar, 0, Qt::AlignVCenter);
    const QString address = avatarAddress(Globals::session->user.username);
    const quint64 generation = ++_avatarGeneration;
    QPointer<HomePageWidget> self(this);
    QPointer<Avatar> target(avatar);
    detach(
        [](QPointer<HomePageWidget> self, QPointer<Avatar> target, QString address,
           quint64 generation) -> QCoro::Task<void> {
            const std::optional<QString> shown = co_await Globals::getImgUrl(address);
            if (!self || !target || generation != self->_avatarGeneration || !shown)
                co_return;
            target->setPicture(*shown);
        }(self, target, address, generation),
        QStringLiteral("getImgUrl()"));

    auto *texts = new QVBoxLayout();
    texts->setSpacing(0);
    const QString fullName = Globals::session->user.fullName.value_or(QString());
    QLabel *title = boldText(fullName.toLower() == QLatin1String("unknown") ? QString() : fullName, 16);
    title->setObjectName(QStringLiteral("PhoneStatusTitle"));
    texts->addWidget(title);
    QLabel *extension = boldText(selected->auth_user, 14);
    extension->setObjectName(QStringLiteral("PhoneStatusExtension"));
    texts->addWidget(extension);
    QLabel *joinName = makeAppText(Globals::sipjoinSelected->name, 14, 400, ZKPalette::slate);
    joinName->setObjectName(QStringLiteral("PhoneStatusJoin"));
    texts->addWidget(joinName);
    row->addLayout(texts, 1);

    std::vector<std::shared_ptr<SipModel>> others = otherAccounts();
    if (!others.empty()) {
        auto *expand = new MaterialGlyphView(MaterialGlyph{PhoneGlyph::expandMore}, 40, ZKPalette::slate);
        ZKTapTarget *tap = GestureExtension::tapGesture(expand, [this, others] { _onTapSelectExtension(others); });
        tap->setObjectName(QStringLiteral("PhoneStatusExpand"));
        tap->setCursor(Qt::PointingHandCursor);
        row->addWidget(tap, 0, Qt::AlignVCenter);
    }
    return card;
}

void HomePageWidget::_onTapSelectExtension(std::vector<std::shared_ptr<SipModel>> accounts)
{
    QPointer<HomePageWidget> self(this);
    QTimer::singleShot(0, this, [self, accounts] {
        if (!self || accounts.empty())
            return;
        auto *sheet = new QWidget();
        sheet->setObjectName(QStringLiteral("ExtensionSheet"));
        auto *column = new QVBoxLayout(sheet);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(new VerticalSpacing());
        for (const auto &account : accounts) {
            auto *line = new QWidget();
            auto *row = new QHBoxLayout(line);
            row->setContentsMargins(16, 8, 16, 8);
            row->setSpacing(16);
            const bool registered = isRegistered(*account);
            row->addWidget(
                new MaterialGlyphView(MaterialGlyph{registered ? PhoneGlyph::phone : PhoneGlyph::phoneDisabled}, 24,
                                      registered ? ZKPalette::green : ZKPalette::red));
            auto *texts = new QVBoxLayout();
            texts->setSpacing(0);
            texts->addWidget(boldText(account->auth_user, 16));
            texts->addWidget(makeAppText(account->sip_server, 14, 400, ZKPalette::slate));
            row->addLayout(texts, 1);
            QPointer<QWidget> sheetRef(sheet);
            ZKTapTarget *tap = GestureExtension::tapGesture(line, [self, sheetRef, account] {
                if (sheetRef)
                    NavigationService::instance().closePopup(sheetRef);
                Globals::selectAccount(account);
                if (self)
                    self->rebuild();
            });
            tap->setObjectName(QStringLiteral("sheet:") + account->auth_user + QLatin1Char('@') + account->sip_server);
            column->addWidget(tap);
        }
        sheet->adjustSize();
        // The sheet is as high as its rows.
        const ZKNavigator *navigator = NavigationService::instance().navigator();
        const int room = navigator ? navigator->height() : self->window()->height();
        const double fraction = room > 0 ? std::min(1.0, double(sheet->sizeHint().height()) / room) : 0.5;
        NavigationService::instance().showBottomSheet(self, sheet, fraction);
    });
}

// ---------------------------------------------------------------- selection

void HomePageWidget::_setSipJoinSelectedWithSipSelectedIfNeeded(std::shared_ptr<SipModel> account)
{
    const QString host = account->sip_server;
    if (Globals::sipjoinSelected->hostname == host)
        return;
    if (!Globals::sip_joins.contains(host))
        Globals::sip_joins.insert(host, std::make_shared<SipJoinModel>(host, JoinStatus::approved));
    const std::shared_ptr<SipJoinModel> join = *Globals::sip_joins.find(host);
    QPointer<HomePageWidget> self(this);
    QTimer::singleShot(0, this, [self, join] {
        detach(
            [](QPointer<HomePageWidget> self, std::shared_ptr<SipJoinModel> join) -> QCoro::Task<void> {
                // A selection of this join already under way selects it and
                // announces it once; a second join and "joined" would send the
                // shell back to the directory after the user moved on.
                if (join->selectionsUnderWay > 0)
                    co_return;
                if (self)
                    self->showSnack(QStringLiteral("Loading..."));
                JoinSelect how;
                how.from = QStringLiteral("from _setSipJoinSelectedWithSipSelectedIfNeeded 3269:");
                how.account = JoinSelect::Account::none;
                how.others = JoinSelect::Others::giveWay;
                how.registration = JoinSelect::Registration::none;
                const JoinSelected selected = co_await Globals::joinAndSelect(join, how);
                if (selected == JoinSelected::unavailable && self)
                    self->showSnack(QStringLiteral("2495: ") + join->hostname + QStringLiteral(" is NOT available!"));
            }(self, join),
            QStringLiteral("_setSipJoinSelectedWithSipSelectedIfNeeded()"));
    });
}

QCoro::Task<void> HomePageWidget::_updateSelectedExtensionIfNeeded(QString hostname, QString extenNum)
{
    QPointer<HomePageWidget> self(this);
    const std::shared_ptr<SipJoinModel> *held = Globals::sip_joins.find(hostname);
    if (!held)
        co_return;
    // The new account is always saved, registered and announced, also when it
    // shares neither server nor extension with the one it replaces: otherwise
    // nothing would show the new selection.
    JoinSelect how;
    how.from = QStringLiteral("from _onTapShowExtensions 2145:");
    how.account = JoinSelect::Account::named;
    how.extension = extenNum;
    const JoinSelected selected = co_await Globals::joinAndSelect(*held, how);
    if (selected == JoinSelected::unavailable && self)
        self->showSnack(QStringLiteral("3063: Selected server is NOT available!"));
}

void HomePageWidget::_handleNotifyCheckoutExtension(QString hostname)
{
    if (!Globals::sip_joins.contains(hostname))
        return;
    QPointer<HomePageWidget> self(this);
    QTimer::singleShot(0, this, [self, hostname] {
        detach(
            [](QPointer<HomePageWidget> self, QString hostname) -> QCoro::Task<void> {
                const std::shared_ptr<SipJoinModel> *held = Globals::sip_joins.find(hostname);
                if (!held)
                    co_return;
                const std::shared_ptr<SipJoinModel> leaving = *held;
                const SessionGuard session("_handleNotifyCheckoutExtension()");
                if (hostname == Globals::sipjoinSelected->hostname)
                    Globals::selectLastApprovedJoin();
                co_await leaving->disconnect();
                if (session.changed())
                    co_return;
                if (self)
                    self->rebuild();
                Globals::app().mainStreamController.post(busMessage(BusAction::reload));
            }(self, hostname),
            QStringLiteral("_handleNotifyCheckoutExtension()"));
    });
}

void HomePageWidget::showSnack(const QString &text)
{
    SnackBar::show(this, text);
}
