#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/generic_components/page_parts.h"

#include "app/zeph_kit_core/theme/kit_theme.h"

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

} // namespace pageParts
