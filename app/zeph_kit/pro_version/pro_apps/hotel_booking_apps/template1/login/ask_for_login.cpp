#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/login/ask_for_login.h"

#include "app/globals/bus.h"
#include "app/globals/bus_actions.h"
#include "app/globals/bus_message.h"
#include "app/globals/process.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/components/app_theme_button.h"
#include "app/zeph_kit_core/components/buttons/zk_buttons.h"
#include "app/zeph_kit_core/components/custom_texts.h"
#include "app/zeph_kit_core/components/image/image1.h"
#include "app/zeph_kit_core/extensions/widget_extension/generic_widget_extension.h"
#include "app/zeph_kit_core/theme/kit_theme.h"
#include "base/endpoints.h"

#include <QResizeEvent>
#include <QVBoxLayout>

namespace {

constexpr double kPanelShare = 0.3;
constexpr double kPanelRadius = 40;

} // namespace

AskForLoginHotelBookingTemplate1::AskForLoginHotelBookingTemplate1(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("AskForLoginHotelBookingTemplate1"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, ZKPalette::white);
    setPalette(p);

    // Without its picture the page still works: the picture view draws
    // nothing and the panel stays.
    _picture = new ZKImage1(Endpoints::uploads(QStringLiteral("/splash/quorvel_splash.png")).toString(), std::nullopt,
                            std::nullopt, BoxFit::cover);
    _background = PinchZoomImageExtension::overlay(_picture, 720, 1280);
    _background->setParent(this);
    _veilSize = QSize(1280, 720);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 0, 16, 0);
    column->setSpacing(0);
    column->addStretch(1);
    column->addSpacing(8);
    // The title comes from the server: shown as plain text.
    _heading = new BaseText(Globals::introTitle, 24, {.weight = 900, .align = Qt::AlignHCenter});
    column->addWidget(_heading);
    column->addSpacing(8);
    column->addSpacing(12);
    _login = new AppThemeButton(tr("Login"),
                                [] { Globals::app().mainStreamController.post(busMessage(BusAction::show_login)); });
    column->addWidget(_login);
    column->addSpacing(16);
    column->addStretch(1);
    ZKClipRect *panel = ClipRectExtension::topRounded(content, kPanelRadius);
    panel->setFill(ZKPalette::lightFill);
    _panel = panel;
    _panel->setObjectName(QStringLiteral("welcomePanel"));
    _panel->setParent(this);
}

void AskForLoginHotelBookingTemplate1::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The gradient spans the whole page: a new size takes a new veil over the
    // same picture, which stays loaded.
    if (size() != _veilSize && !size().isEmpty()) {
        _picture->setParent(nullptr);
        _background->deleteLater();
        _background = PinchZoomImageExtension::overlay(_picture, height(), width());
        _background->setParent(this);
        _background->show();
        _background->lower();
        _veilSize = size();
    }
    _background->setGeometry(rect());
    const int panelHeight = int(height() * kPanelShare);
    _panel->setGeometry(0, height() - panelHeight, width(), panelHeight);
}

void AskForLoginHotelBookingTemplate1::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    _login->button()->button()->setFocus(Qt::OtherFocusReason);
}
