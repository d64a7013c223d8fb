/*
 * Shows the payment page in one of three states: a loader while a booking is under way, the card
 * form, or the payment methods with a footer. The handlers change _busy or _subScreen and then
 * call rebuild(), so that the page is made anew from those two fields. Choosing a method starts
 * the coroutine _book(), which sends the request, reports the outcome and brings the page back if
 * it still exists.
 */
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/main/make_payment.h"

#include "app/globals/bus.h"
#include "app/globals/bus_actions.h"
#include "app/globals/bus_message.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/components/app_text_field.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/components/app_theme_button.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/models/add_booking_request.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/generic_components/hotel_errors.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/generic_components/page_parts.h"
#include "app/zeph_kit_core/components/checkbox/checkbox2.h"
#include "app/zeph_kit_core/components/custom_texts.h"
#include "app/zeph_kit_core/components/image/image1.h"
#include "app/zeph_kit_core/components/kit_box.h"
#include "app/zeph_kit_core/components/lines/dotted_line.h"
#include "app/zeph_kit_core/components/loader/loader1.h"
#include "app/zeph_kit_core/components/navigation_bar.h"
#include "app/zeph_kit_core/components/payment_gateway_sections/payment_gateway_section2.h"
#include "app/zeph_kit_core/extensions/widget_extension/gesture_extension.h"
#include "app/zeph_kit_core/theme/kit_theme.h"
#include "app/zeph_kit_core/theme/theme_icon.h"
#include "base/async.h"
#include "base/console.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The value of _subScreen that selects the card form. An empty _subScreen, as at the start,
// selects the list of methods.
const QString cardForm = QStringLiteral("AddNewCardScreen");

// Lays out a badge, two lines of text and, if given, a trailing widget. The texts take the spare
// width, which pushes the trailing widget to the right edge; with null they run to the end of the
// row.
QWidget *methodRow(QWidget *badge, const QString &title, const QString &line, QWidget *trailing = nullptr)
{
    auto *row = new QWidget();
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 12, 0, 12);
    layout->setSpacing(16);
    layout->addWidget(badge, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout();
    texts->setSpacing(2);
    texts->addWidget(new BodyLargeText(title, {.weight = 900}));
    texts->addWidget(new BodySmallText(line, {.color = ZKPalette::grey}));
    layout->addLayout(texts, 1);
    if (trailing)
        layout->addWidget(trailing, 0, Qt::AlignVCenter);
    return row;
}

} // namespace

MakePayment::MakePayment(QWidget *parent) : FlowScreen(parent)
{
    setObjectName(QStringLiteral("MakePayment"));
    // build() is virtual, so the first build is started here and not in the base constructor,
    // where a call would not reach this class's override.
    buildNow();
}

QWidget *MakePayment::build()
{
    // The section belongs to the page being replaced. Clearing the pointer first keeps methods()
    // null while the loader or the card form is shown, since only _buildDefaultView() sets it
    // again.
    _methods = nullptr;
    auto *page = new QWidget();
    pageParts::whiteBackground(page);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new TitleNavigationBar(tr("Make payment")));
    column->addWidget(_buildBody(), 1);
    return page;
}

QWidget *MakePayment::_buildBody()
{
    // Tested before _subScreen, so the loader wins whichever of the other two bodies was shown.
    if (_busy) {
        auto *holder = new QWidget();
        auto *layout = new QVBoxLayout(holder);
        auto *loader =
            new ZKLoader1(10, 8, ZKPalette::black, ZKPalette::black54, ZKPalette::grey, std::chrono::milliseconds(800));
        loader->setObjectName(QStringLiteral("PaymentLoader"));
        layout->addWidget(loader, 0, Qt::AlignCenter);
        return holder;
    }
    if (_subScreen == cardForm)
        return new AddNewCardScreen();
    return _buildDefaultView();
}

QWidget *MakePayment::_buildDefaultView()
{
    auto *content = new QWidget();
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 8, 16, 100);
    column->setSpacing(8);
    // The chosen gateway is dropped: each method leads to the same request.
    _methods = new ZKPaymentGatewaySection2([this](PaymentGateway) { _onMethodChosen(); });
    column->addWidget(_methods);
    column->addWidget(new ZKDottedLine());
    column->addWidget(addCreditCard());
    column->addWidget(new ZKDottedLine());
    column->addWidget(netBanking());
    column->addStretch(1);
    return new BottomBarPage(pageParts::verticalScroller(content), footer());
}

QWidget *MakePayment::addCreditCard()
{
    auto *badge = new ZKBox();
    badge->setBorder(ZKPalette::accent, 1);
    badge->setRadius(15);
    badge->setFixedSize(30, 30);
    auto *plus = new QHBoxLayout(badge);
    plus->setContentsMargins(0, 0, 0, 0);
    plus->addWidget(new ZKIconWidget(ZKIcon::add, 18, ZKPalette::accent), 0, Qt::AlignCenter);
    auto *row =
        GestureExtension::tapGesture(methodRow(badge, tr("ADD NEW CARD"), tr("Save and Pay via Cards")), [this] {
            _subScreen = cardForm;
            rebuild();
        });
    row->setObjectName(QStringLiteral("AddNewCard"));
    return row;
}

QWidget *MakePayment::netBanking()
{
    return methodRow(
        new ZKImage1(QStringLiteral("assets/template2/banking.png"), 20, 20, BoxFit::contain, ZKPalette::grey),
        tr("Netbanking"), tr("Select from a list of banks"), new ZKIconWidget(ZKIcon::nextArrow, 18));
}

QWidget *MakePayment::footer()
{
    QWidget *bar = pageParts::footerBar(80);
    auto *row = bar->layout();
    auto *cancel = new AppThemeButton(tr("Cancel"), [this] { _onCancel(); });
    cancel->setObjectName(QStringLiteral("PaymentCancel"));
    row->addWidget(cancel);
    return bar;
}

void MakePayment::_onMethodChosen()
{
    // Set before the rebuild, so that the loader takes the place of the methods and no second
    // booking can be started from them meanwhile.
    _busy = true;
    rebuild();
    const QPointer<MakePayment> page(this);
    // The request starts from the event loop, once the method's callback has returned. The timer
    // has no context object, so it fires even if the page is destroyed first; the booking is then
    // still sent, with a null page.
    QTimer::singleShot(0, [page] { detach(_book(page), QStringLiteral("ADD_BOOKING")); });
}

// Static, with the page as a QPointer held by value in the coroutine: the page may be destroyed
// while the answer is awaited, and nothing here reaches it through "this".
QCoro::Task<void> MakePayment::_book(QPointer<MakePayment> page)
{
    try {
        const bool accepted = co_await _sendPayment();
        // The bookings are asked for whether or not the page still exists, because the booking was
        // made either way. The snack needs a page to appear on, so a refusal without one is only
        // logged.
        if (accepted)
            Globals::app().homeStreamController.post(busMessage(BusAction::reload_bookings));
        else if (page)
            hotelErrors::showSnack(page);
        else
            print(QStringLiteral("129.3: ADD_BOOKING refused after the payment page closed"));
    } catch (const std::exception &e) {
        // The exception ends here, so the code below still takes the loader away after a failed
        // request.
        print(QStringLiteral("ADD_BOOKING: ") + QString::fromUtf8(e.what()));
    }
    // The page is tested again after the wait. _busy is cleared before the rebuild, which would
    // otherwise show the loader once more.
    if (page) {
        page->_busy = false;
        page->rebuild();
    }
}

QCoro::Task<bool> MakePayment::_sendPayment()
{
    co_return co_await addBookingRequest::send();
}

void MakePayment::_onCancel()
{
    // The page does not come back: the shell's rebuild ends the flow.
    _busy = true;
    // The loader is put up before the message is posted, because the shell's response to it may
    // take this page away.
    rebuild();
    Globals::app().homeStreamController.post(busMessage(BusAction::reload));
}

// The text documents are children of the form and so are destroyed with it. They are made in the
// initialiser list to be ready when the fields below are built on them.
AddNewCardScreen::AddNewCardScreen(QWidget *parent)
    : QWidget(parent), _cardNumber(new QTextDocument(this)), _nameOnCard(new QTextDocument(this)),
      _expiry(new QTextDocument(this)), _cardCode(new QTextDocument(this))
{
    setObjectName(QStringLiteral("AddNewCardScreen"));
    pageParts::whiteBackground(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(new BackNavigationBar(tr("Add Card"), true, ZKSizes::backBarHeight));
    auto *form = new QVBoxLayout();
    form->setContentsMargins(16, 0, 16, 16);
    form->setSpacing(12);
    form->addWidget(new AppTextField(_cardNumber, QStringLiteral("1234-5678-1234-5678"), tr("Card Number")));
    form->addWidget(new AppTextField(_nameOnCard, QStringLiteral("Olivia"), tr("Name on card")));
    auto *pair = new QHBoxLayout();
    pair->setSpacing(16);
    pair->addWidget(new AppTextField(_expiry, QStringLiteral("10/20"), QStringLiteral("(MM/YY)")));
    pair->addWidget(new AppTextField(_cardCode, QStringLiteral("123"), tr("CVV")));
    form->addLayout(pair);
    auto *save = new QHBoxLayout();
    save->setSpacing(8);
    // Ticked, and a tap leaves it so.
    auto *tick = new ZKCheckbox2(true, [](bool) {});
    // Mouse events pass the box by, so it cannot flip its own tick; the empty callback alone would
    // not prevent that.
    tick->setAttribute(Qt::WA_TransparentForMouseEvents);
    save->addWidget(tick);
    save->addWidget(new BodyMediumText(tr("Securely save card details")), 1);
    form->addLayout(save);
    // The upper case is applied after translation, so the text to translate keeps its mixed case.
    form->addWidget(new AppThemeButton(tr("Proceed to payment").toUpper(), [] {}));
    form->addStretch(1);
    column->addLayout(form, 1);
}
