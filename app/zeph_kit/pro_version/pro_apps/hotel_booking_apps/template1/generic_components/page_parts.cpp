#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/generic_components/page_parts.h"

#include "app/zeph_kit_core/components/kit_box.h"
#include "app/zeph_kit_core/theme/kit_theme.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QScrollArea>

namespace pageParts {

void whiteBackground(QWidget *page)
{
    page->setAutoFillBackground(true);
    QPalette pal = page->palette();
    pal.setColor(QPalette::Window, ZKPalette::white);
    page->setPalette(pal);
}

QScrollArea *verticalScroller(QWidget *content, QWidget *parent)
{
    auto *area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (content)
        area->setWidget(content);
    return area;
}

QString stayDay(const QDateTime &value)
{
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(value.date(), QStringLiteral("ddd, MMM d"));
}

QWidget *footerBar(int height)
{
    auto *bar = new ZKBox();
    bar->setFill(ZKPalette::white);
    bar->setFixedHeight(height);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(16);
    return bar;
}

} // namespace pageParts

BottomBarPage::BottomBarPage(QWidget *body, QWidget *bar, QWidget *parent) : QWidget(parent), _body(body), _bar(bar)
{
    pageParts::whiteBackground(this);
    _body->setParent(this);
    _bar->setParent(this);
    _bar->raise();
}

void BottomBarPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _body->setGeometry(rect());
    const int barHeight = _bar->minimumHeight() == _bar->maximumHeight()
                              ? _bar->minimumHeight()
                              : (_bar->hasHeightForWidth() ? _bar->heightForWidth(width()) : _bar->sizeHint().height());
    _bar->setGeometry(0, height() - barHeight, width(), barHeight);
}
