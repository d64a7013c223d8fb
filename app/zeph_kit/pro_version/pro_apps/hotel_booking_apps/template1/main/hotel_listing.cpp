/*
 * Lists the sample hotels as cards or shows a map instead, with a control that switches between
 * the two. showView() is the one place that makes the switch and the view, from _mapMode and
 * _hotels, and it replaces both on each call. A tap on a card goes to handOver(), which passes the
 * hotel to the booking flow and then posts a message on the app's bus. The list is this screen's
 * own, so a favourite mark is kept in _hotels and survives a change of mode.
 */
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/main/hotel_listing.h"

#include "app/globals/bus.h"
#include "app/globals/bus_actions.h"
#include "app/globals/bus_message.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/components/hotel_card1.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/dummy_data.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/models/booking_flow.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/models/hotel_model.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/generic_components/flow_screen.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/generic_components/page_parts.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/main/map_screen.h"
#include "app/zeph_kit_core/components/custom_texts.h"
#include "app/zeph_kit_core/components/search_bar/zk_search_bar_type1.h"
#include "app/zeph_kit_core/components/sort/sort_sheet2.h"
#include "app/zeph_kit_core/extensions/widget_extension/generic_widget_extension.h"
#include "app/zeph_kit_core/extensions/widget_extension/gesture_extension.h"
#include "app/zeph_kit_core/theme/kit_theme.h"
#include "app/zeph_kit_core/theme/theme_icon.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int controlRowHeight = 70;

// Makes only the icon and label; the caller wraps the result to give it a tap.
QWidget *control(ZKIcon icon, const QString &label)
{
    auto *box = new QWidget();
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(6);
    row->addWidget(new ZKIconWidget(icon, 20, ZKPalette::darkText));
    row->addWidget(new BodyLargeText(label, {.weight = 700}));
    return box;
}

} // namespace

// controls() creates _modeSwitch and the lines after it create _viewHolder. showView() uses both
// without a check, so it has to come last.
HotelListing::HotelListing(QWidget *parent) : QWidget(parent), _hotels(hotelsDummyData())
{
    setObjectName(QStringLiteral("HotelListing"));
    pageParts::whiteBackground(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 60, 16, 0);
    column->setSpacing(0);
    column->addWidget(new ZKSearchBarType1(true, 15));
    column->addWidget(controls());
    _viewHolder = new QWidget(this);
    auto *holder = new QVBoxLayout(_viewHolder);
    holder->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_viewHolder, 1);
    showView();
}

QWidget *HotelListing::controls()
{
    auto *row = new QWidget(this);
    row->setFixedHeight(controlRowHeight);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    const QPointer<HotelListing> self(this);
    const QStringList sorts{tr("Relevance"),     tr("Best Match"), tr("Rating"),     tr("Lowest Price"),
                            tr("Highest Price"), tr("New to Old"), tr("Old to New"), tr("Nearest")};
    // The choice is ignored: nothing is sorted.
    auto *sort = NavigationExtension::openBottomSheet(control(ZKIcon::sort, tr("Sort")), this, [sorts] {
        // The sheet is made at the tap, long after controls() has returned, so the lambda holds
        // its own copy of the texts.
        return new ZKSortSheet2(sorts, [](std::optional<QString>) {});
    });
    sort->setObjectName(QStringLiteral("SortControl"));
    auto *filter = NavigationExtension::openFullScreenPopup(control(ZKIcon::filter, tr("Filter")));
    filter->setObjectName(QStringLiteral("FilterControl"));
    layout->addStretch(1);
    layout->addWidget(sort);
    layout->addStretch(1);
    layout->addWidget(filter);
    layout->addStretch(1);
    // Left empty here; showView() puts the control for the other mode into it.
    _modeSwitch = new QWidget(row);
    auto *holder = new QHBoxLayout(_modeSwitch);
    holder->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_modeSwitch);
    layout->addStretch(1);
    return row;
}

void HotelListing::toggleMode()
{
    _mapMode = !_mapMode;
    showView();
}

void HotelListing::showView()
{
    // The switch names the other mode; the old one may hold the tap that came here.
    auto *switchLayout = _modeSwitch->layout();
    // On the first call the layout is empty and takeAt() gives null. Later it hands over the
    // layout item, which is deleted at once, but not the widget, whose deletion waits for the
    // event loop. Hiding the widget keeps it from being seen until then.
    if (QLayoutItem *old = switchLayout->takeAt(0)) {
        old->widget()->hide();
        old->widget()->deleteLater();
        delete old;
    }
    auto *mode = GestureExtension::tapGesture(_mapMode ? control(ZKIcon::listAltOutlined, tr("List"))
                                                       : control(ZKIcon::map, tr("Map")),
                                              [this] { toggleMode(); });
    mode->setObjectName(QStringLiteral("ModeControl"));
    switchLayout->addWidget(mode);

    // The old view stays in the layout until it is really deleted; hidden, it takes no space
    // beside the new one.
    if (_view) {
        _view->hide();
        _view->deleteLater();
    }
    _view = _mapMode ? static_cast<QWidget *>(new MapScreen()) : listingView();
    _viewHolder->layout()->addWidget(_view);
}

// Each handler captures the index and not the hotel, so that a tap reaches the entry in _hotels
// itself. The indices hold as long as the list keeps its order and size; after a change to either,
// the cards must be built again.
QWidget *HotelListing::listingView()
{
    auto *content = new QWidget();
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(20);
    for (std::size_t i = 0; i < _hotels.size(); ++i)
        column->addWidget(new HotelCard1(
            _hotels[i], [this, i](const HotelModel &) { handOver(i, false); },
            [this, i](const HotelModel &) { handOver(i, true); }));
    column->addStretch(1);
    return pageParts::verticalScroller(content);
}

// The index must be within _hotels, as it is not checked. The order matters: the mark is set first
// so that the hotel handed over has it, and the message goes out last so that listeners find the
// new hotel in place. A favourite also rebuilds the view, since the cards were made before the
// mark; the tapped card lives on until the event loop runs.
void HotelListing::handOver(std::size_t index, bool favourite)
{
    if (favourite)
        _hotels[index].isFavourite = true;
    bookingFlow::openHotel(_hotels[index]);
    Globals::app().homeStreamController.post(busMessage(BusAction::reload_hotel_detail));
    if (favourite)
        showView();
}
