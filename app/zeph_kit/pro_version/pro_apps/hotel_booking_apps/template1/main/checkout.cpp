/*
 * Shows the cart of the hotel booking flow before payment, and shows the payment in its place once
 * the flow has moved on to that step. build() makes the whole view from two shared globals, the
 * current booking step and the cart, so a handler changes these first and then asks for a rebuild.
 * Removing a room either rebuilds this page or, with nothing left to pay, sends the flow back to
 * room selection through the bookings stream. The footer moves one step either way: back rebuilds
 * the enclosing flow screen, forward rebuilds this page.
 */
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/main/checkout.h"

#include "app/globals/booking.h"
#include "app/globals/bus.h"
#include "app/globals/bus_actions.h"
#include "app/globals/bus_message.h"
#include "app/models/cart/mycart_model.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/components/app_theme_button.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/models/booking_flow.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/generic_components/page_parts.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/main/make_payment.h"
#include "app/zeph_kit_core/components/checkbox/checkbox2.h"
#include "app/zeph_kit_core/components/common_components.h"
#include "app/zeph_kit_core/components/custom_texts.h"
#include "app/zeph_kit_core/components/kit_box.h"
#include "app/zeph_kit_core/components/lines/dotted_line.h"
#include "app/zeph_kit_core/components/navigation_bar.h"
#include "app/zeph_kit_core/extensions/widget_extension/gesture_extension.h"
#include "app/zeph_kit_core/theme/kit_theme.h"
#include "app/zeph_kit_core/theme/theme_icon.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int cartRowHeight = 40;

} // namespace

Checkout::Checkout(QWidget *parent) : FlowScreen(parent)
{
    setObjectName(QStringLiteral("Checkout"));
    // Called from this constructor because a virtual call made in the base class's constructor
    // would not yet reach this class's build().
    buildNow();
}

QWidget *Checkout::build()
{
    auto *page = new QWidget();
    pageParts::whiteBackground(page);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The bar stays over the payment too.
    column->addWidget(new TitleNavigationBar(tr("Check out")));
    // The step is read anew on every build. In the payment step neither the cart sections nor the
    // footer are made, so their buttons can't act during payment.
    if (Globals::currentBookingScreen == bookingScreens::makePayment) {
        column->addWidget(new MakePayment(), 1);
        return page;
    }
    auto *content = new QWidget();
    auto *body = new QVBoxLayout(content);
    body->setContentsMargins(16, 16, 16, 100);
    body->setSpacing(12);
    body->addWidget(itemsInCart());
    body->addWidget(new ZKDottedLine());
    body->addWidget(new ZKDottedLine());
    body->addWidget(billDetailView());
    body->addWidget(new ZKDottedLine());
    body->addWidget(cancellationPolicy());
    // Takes up the spare height, so that a short cart keeps its sections together at the top.
    body->addStretch(1);
    column->addWidget(new BottomBarPage(pageParts::verticalScroller(content), footer()), 1);
    return page;
}

QWidget *Checkout::itemsInCart()
{
    auto *box = new QWidget();
    box->setObjectName(QStringLiteral("CartItems"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *heading = new QHBoxLayout();
    heading->setSpacing(8);
    heading->addWidget(new Heading6Text(tr("Your cart"), {.weight = 900}));
    heading->addWidget(new ZKIconWidget(ZKIcon::cart, 20));
    heading->addStretch(1);
    column->addLayout(heading);
    // The rows are a snapshot of the cart: a later change to it shows only after a rebuild.
    for (const auto &[roomId, item] : Globals::my_cart.items) {
        auto *row = new QWidget();
        row->setObjectName(QStringLiteral("CartRow"));
        row->setFixedHeight(cartRowHeight);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(0);
        line->addWidget(new BodyLargeText(item.room.name), 0, Qt::AlignVCenter);
        // The count is a label of its own so that it can be heavier than the name. The row has no
        // spacing, so the leading space parts the two: a room "Suite" with quantity 2 reads "Suite
        // (2 Rooms)".
        line->addWidget(new BodyLargeText(QStringLiteral(" (") + QString::number(item.quantity) + QStringLiteral(" ") +
                                              tr("Rooms") + QStringLiteral(")"),
                                          {.weight = 900}),
                        0, Qt::AlignVCenter);
        line->addStretch(1);
        // The handler keeps its own copy of the room id, since the cart entry it came from may be
        // gone when the tap arrives. The explicit this-> is needed because the local variable
        // hides the method of the same name.
        auto *remove =
            GestureExtension::tapGesture(new BodyLargeText(tr("Remove"), {.weight = 700, .color = ZKPalette::red}),
                                         [this, id = roomId] { this->remove(id); });
        remove->setObjectName(QStringLiteral("Remove"));
        line->addWidget(remove, 0, Qt::AlignVCenter);
        column->addWidget(row);
    }
    return box;
}

void Checkout::remove(const QString &roomId)
{
    // When the cart reports no removal, the page and the booking step stay as they are.
    if (!bookingFlow::removeFromCart(roomId))
        return;
    const double total = Globals::my_cart.total();
    // A NaN total compares false with 0 and would pass for an empty cart, so it is tested
    // separately and keeps the page open. With 80 left to pay the page is rebuilt; with 0 the flow
    // leaves it.
    if (total > 0 || std::isnan(total)) {
        rebuild();
        return;
    }
    // Nothing left to pay: back to the rooms, which the bookings page shows
    // on its reload; this page is not built again.
    bookingScreens::step(bookingScreens::selectRoom);
    // Posted after the step has changed, so that the reload finds room selection as the current
    // step.
    Globals::app().bookingsStreamController.post(busMessage(BusAction::reload));
}

QWidget *Checkout::billDetailView()
{
    auto *box = new QWidget();
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new Heading6Text(tr("Bill Details"), {.weight = 900}));
    for (const QString &label : {tr("Item Total"), tr("Taxes & charges"), tr("Delivery fee"), tr("Packaging charges")})
        column->addWidget(common_components::chargeRow(label));
    column->addWidget(new ZKDottedLine(1, ZKPalette::grey, 0.5));
    column->addWidget(common_components::chargeRow(tr("To Pay")));
    return box;
}

QWidget *Checkout::cancellationPolicy()
{
    auto *box = new QWidget();
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new Heading6Text(tr("Cancellation Policy."), {.weight = 900}));
    auto *row = new QHBoxLayout();
    row->setSpacing(12);
    // Shown unticked, and a tap leaves it so.
    auto *checkbox = new ZKCheckbox2(false, [](bool) {});
    // Mouse events pass by the checkbox to the widget beneath it, so it never gets a tap to toggle
    // on.
    checkbox->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(checkbox, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout();
    texts->addWidget(new BodyMediumText(tr("100 % cancellation fee will be applicable if you decide to cancel the "
                                           "order anytime after order placement")));
    texts->addWidget(
        new BodySmallText(tr("Avoid cancellation as it leads to food wastage"), {.color = ZKPalette::grey}));
    row->addLayout(texts, 1);
    column->addLayout(row);
    return box;
}

QWidget *Checkout::footer()
{
    QWidget *bar = pageParts::footerBar(80);
    bar->setObjectName(QStringLiteral("CheckoutFooter"));
    auto *row = bar->layout();
    row->addWidget(new AppThemeButton(tr("Back"), [this] {
        bookingScreens::step(bookingScreens::back);
        // This page sits inside another flow screen, which has to be rebuilt to show the previous
        // step. Without a holder only the step changes.
        if (FlowScreen *guests = holder())
            guests->rebuild();
    }));
    row->addWidget(new AppThemeButton(tr("Make payment"), [this] {
        // The step must change before the rebuild, because build() chooses between cart and
        // payment by it.
        bookingScreens::step(bookingScreens::makePayment);
        rebuild();
    }));
    return bar;
}
