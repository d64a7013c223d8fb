/*
 * Builds the whole page in the constructor: a close icon that goes back through NavigationService,
 * a search bar, and a scrolling list that takes the height left over. The list is made once from
 * the sample destinations and its rows get no tap handler, so it is the close icon that leaves the
 * page.
 */
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/main/location_selector.h"

#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/dummy_data.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/generic_components/page_parts.h"
#include "app/zeph_kit_core/components/common_components.h"
#include "app/zeph_kit_core/components/custom_texts.h"
#include "app/zeph_kit_core/components/search_bar/zk_search_bar_type1.h"
#include "app/zeph_kit_core/extensions/widget_extension/gesture_extension.h"
#include "app/zeph_kit_core/helper/navigation_service.h"
#include "app/zeph_kit_core/theme/kit_theme.h"
#include "app/zeph_kit_core/theme/theme_icon.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int destinationRowHeight = 60;

} // namespace

LocationSelector::LocationSelector(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("LocationSelector"));
    pageParts::whiteBackground(this);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 60, 16, 0);
    column->setSpacing(0);
    auto *close = GestureExtension::tapGesture(new ZKIconWidget(ZKIcon::close, 24, ZKPalette::darkText),
                                               [] { NavigationService::instance().goBack(); });
    close->setObjectName(QStringLiteral("LocationClose"));
    column->addWidget(close, 0, Qt::AlignLeft);
    column->addSpacing(20);
    column->addWidget(new ZKSearchBarType1(false));
    column->addSpacing(20);

    // The stretch gives the scroller all the height below the search bar, so the destinations
    // scroll while the close icon and the bar stay in place.
    column->addWidget(pageParts::verticalScroller(locationsWidget(), this), 1);
}

QWidget *LocationSelector::locationsWidget()
{
    auto *list = new QWidget();
    list->setObjectName(QStringLiteral("LocationList"));
    auto *layout = new QVBoxLayout(list);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    bool first = true;
    for (const HotelBookingAppLocationModel &location : hotelBookingLocationDummyData()) {
        // The divider goes in front of every row but the first: three destinations get two lines,
        // and an empty list gets none.
        if (!first)
            layout->addWidget(common_components::divider(0.5));
        first = false;
        auto *row = new QWidget();
        row->setFixedHeight(destinationRowHeight);
        auto *inner = new QHBoxLayout(row);
        inner->setContentsMargins(0, 0, 0, 0);
        inner->addWidget(new Heading6Text(location.name, {.weight = 700}), 1, Qt::AlignVCenter);
        layout->addWidget(row);
    }
    // Takes the spare height, so that a short list stays at the top with its rows close together.
    layout->addStretch(1);
    return list;
}
