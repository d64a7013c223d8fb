#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/generic_components/progress_spinner.h"

#include "app/zeph_kit_core/theme/kit_theme.h"

#include <QPainter>

ProgressSpinner::ProgressSpinner(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("progressSpinner"));
    _ticker.setInterval(50);
    connect(&_ticker, &QTimer::timeout, this, [this] {
        _angle = (_angle + 30) % 360;
        update();
    });
}

void ProgressSpinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int side = 36;
    const QRectF box((width() - side) / 2.0 + 2, (height() - side) / 2.0 + 2, side - 4, side - 4);
    painter.setPen(QPen(ZKPalette::accent, 4, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(box, -_angle * 16, 270 * 16);
}

void ProgressSpinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    _ticker.start();
}

void ProgressSpinner::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    _ticker.stop();
}
