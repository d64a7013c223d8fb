/*
 * Paints a darkened splash picture across the widget and lays a white, round-topped sheet over its
 * lower part. Callers add their rows to the column inside the sheet's scroll area. Painting covers
 * the background, while each resize places the sheet anew.
 */
#include "app/widgets/account/splashSheet.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

SplashSheet::SplashSheet(double heightShare, int maxWidth, QWidget *parent) : QWidget(parent), _share(heightShare)
{
    _splash.load(QStringLiteral(":/assets/images/quorvel_splash.png"));
    _sheet = new QFrame(this);
    _sheet->setObjectName(QStringLiteral("splashSheet"));
    _sheet->setStyleSheet(QStringLiteral("QFrame#splashSheet { background: white; border-top-left-radius: 20px; "
                                         "border-top-right-radius: 20px; }"));
    auto *sheetColumn = new QVBoxLayout(_sheet);
    sheetColumn->setContentsMargins(0, 12, 0, 0);
    auto *scroll = new QScrollArea(_sheet);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto *holder = new QWidget(scroll);
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(16, 8, 16, 16);
    auto *column = new QWidget(holder);
    column->setMaximumWidth(maxWidth);
    // The rows keep their own heights; the sheet scrolls instead of squeezing them.
    column->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    _content = new QVBoxLayout(column);
    _content->setContentsMargins(0, 0, 0, 0);
    _content->setSpacing(8);
    row->addStretch(1);
    // The 100 to 1 stretch gives the column nearly all the width until it reaches maxWidth; the
    // two side stretches then share the rest and centre it.
    row->addWidget(column, 100);
    row->addStretch(1);
    scroll->setWidget(holder);
    sheetColumn->addWidget(scroll);
}

void SplashSheet::paintSplash(QPainter &painter, const QPixmap &splash, const QRect &area)
{
    if (!splash.isNull()) {
        // Covers the area without distortion: a 400x400 splash in an 800x600 area grows to 800x800
        // and starts 100 pixels above it.
        const QSize covered = splash.size().scaled(area.size(), Qt::KeepAspectRatioByExpanding);
        const QRect target(area.x() + (area.width() - covered.width()) / 2,
                           area.y() + (area.height() - covered.height()) / 2, covered.width(), covered.height());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(target, splash);
    }
    // Darkens by about 30% (77 of 255), also when no splash was loaded.
    painter.fillRect(area, QColor(0, 0, 0, 77));
}

void SplashSheet::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintSplash(painter, _splash, rect());
}

void SplashSheet::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The sheet is in no layout, so it is placed by hand: height 800 with share 0.8 gives 640,
    // starting at y = 160.
    const int high = int(height() * _share);
    _sheet->setGeometry(0, height() - high, width(), high);
}
