/*
 * Taps the kit's buttons, rows and bars and checks callbacks, exposed properties and sampled
 * pixels against fixed expectations. Before each test a navigator holding one home page is shown
 * and bound to the NavigationService singleton; afterwards it is unbound and destroyed. Tests that
 * open a sheet or page expect the navigator's depth to go from 1 to 2, and back to 1 once the
 * choice or the way back is tapped. The others build their widget on the stack and leave the
 * navigator alone. Functions ending in _data supply the rows for the function named without that
 * ending.
 */
#include "app/zeph_kit_core/components/buttons/zk_buttons.h"
#include "app/zeph_kit_core/components/checkbox/checkbox2.h"
#include "app/zeph_kit_core/components/checkbox/checkbox_with_title2.h"
#include "app/zeph_kit_core/components/custom_texts.h"
#include "app/zeph_kit_core/components/lines/dotted_line.h"
#include "app/zeph_kit_core/components/navigation_bar.h"
#include "app/zeph_kit_core/components/payment_gateway_sections/payment_gateway_section2.h"
#include "app/zeph_kit_core/components/price_tags/price_tag.h"
#include "app/zeph_kit_core/components/sort/sort_sheet2.h"
#include "app/zeph_kit_core/extensions/widget_extension/decoration_extension.h"
#include "app/zeph_kit_core/extensions/widget_extension/generic_widget_extension.h"
#include "app/zeph_kit_core/helper/navigation_service.h"
#include "app/zeph_kit_core/screens/empty_screens/empty_screen5.h"
#include "tests/kit1/kit_test_util.h"
#include "tests/support/test_main.h"

#include <QLabel>
#include <QPointer>

#include <cmath>
#include <memory>

namespace {

// The sort sheet test relies on the count of eight and on the order: row 0 is Relevance, row 2 is
// Rating.
const QStringList sortOptions = {QStringLiteral("Relevance"),     QStringLiteral("Best Match"),
                                 QStringLiteral("Rating"),        QStringLiteral("Lowest Price"),
                                 QStringLiteral("Highest Price"), QStringLiteral("New to Old"),
                                 QStringLiteral("Old to New"),    QStringLiteral("Nearest")};

ZKEmptyScreenData emptyData()
{
    return {QStringLiteral("Oops! Nothing Here"), QStringLiteral("Looks like there is nothing to show here"),
            QStringLiteral("assets/core/empty_screen/19.png"), QStringLiteral("Ok"), QStringLiteral("Go back")};
}

} // namespace

class TestKitButtons final : public QObject {
    Q_OBJECT

    std::unique_ptr<ZKNavigator> _nav;

private Q_SLOTS:
    void init()
    {
        // QTest calls init() and cleanup() around each data row too, so no row sees pages left by
        // another.
        _nav = std::make_unique<ZKNavigator>(new QLabel(QStringLiteral("home")));
        _nav->resize(390, 844);
        _nav->show();
        NavigationService::instance().bind(_nav.get());
    }
    void cleanup()
    {
        // Unbound before the navigator is destroyed, so the service is not left pointing at a dead
        // object.
        NavigationService::instance().bind(nullptr);
        _nav.reset();
    }

    void buttonTaps_data()
    {
        QTest::addColumn<bool>("disabled");
        QTest::addColumn<int>("taps");
        QTest::newRow("enabled") << false << 2;
        QTest::newRow("disabled") << true << 0;
    }
    void buttonTaps()
    {
        QFETCH(bool, disabled);
        QFETCH(int, taps);
        int count = 0;
        ZKButton button(ZKButtonStyle::style1, QStringLiteral("Book now"), [&count] { ++count; },
                        {.isDisabled = disabled});
        button.resize(300, 50);
        kittest::tap(&button);
        // The second tap shows that the button fires once per tap and stays usable: the enabled
        // row expects 2 calls in all, the disabled one 0.
        kittest::tap(&button);
        QCOMPARE(count, taps);
        QCOMPARE(button.button()->height(), 50);
        const QImage image = kittest::grab(&button, QString::fromLatin1(disabled ? "button-disabled" : "button"));
        // The fill is the behaviour: accent when enabled, grey when disabled; the title is white.
        const QColor fill = disabled ? ZKPalette::grey : ZKPalette::accent;
        // The point is at half the height and 30 in from the left, past the 25 of the rounded
        // corner, so plain fill is expected there.
        QCOMPARE(image.pixelColor(30, 25), fill);
        QCOMPARE(kittest::dominant(image), fill);
        // Text edges are blended with the fill, so near white pixels are counted instead of exact
        // ones.
        QVERIFY(kittest::countNear(image, ZKPalette::white, 10) > 30);
        // Rounded 25: the corner is clear.
        QCOMPARE(image.pixelColor(1, 1).alpha(), 0);
    }

    void buttonColoursAndFrame()
    {
        ZKButton plain(ZKButtonStyle::style1, QStringLiteral("x"), [] {});
        QVERIFY(!plain.frame());
        QCOMPARE(plain.button()->radius(), 25.0);
        QCOMPARE(plain.button()->titleColor(), ZKPalette::white);

        // A border colour is what brings the frame into being. With no radius given the button
        // stays at 25 while the frame takes 10000.
        ZKButton framed(ZKButtonStyle::style1, QStringLiteral("x"), [] {}, {.borderColor = ZKPalette::darkBorder});
        QVERIFY(framed.frame());
        QCOMPARE(framed.button()->radius(), 25.0);
        QCOMPARE(framed.frame()->radius(), 10000.0);
        QCOMPARE(framed.frame()->borderWidth(), 1.0);
        QCOMPARE(framed.frame()->borderColor(), ZKPalette::darkBorder);

        // A given radius goes to both button and frame. The transparent border still makes a
        // frame: being set counts, not being visible. The disabled title takes its own colour in
        // place of white.
        ZKButton theme(ZKButtonStyle::style1, QStringLiteral("x"), [] {},
                       {.radius = 15,
                        .isDisabled = true,
                        .disabledTextColor = ZKPalette::white70,
                        .borderColor = ZKPalette::transparent});
        QCOMPARE(theme.button()->radius(), 15.0);
        QCOMPARE(theme.frame()->radius(), 15.0);
        QCOMPARE(theme.button()->titleColor(), ZKPalette::white70);
        QCOMPARE(toString(ZKButtonStyle::style1), QStringLiteral("ZKButtonStyle.style1"));
    }

    void priceTag_data()
    {
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("sale");
        QTest::addColumn<QString>("regular"); // empty: the single form
        QTest::addColumn<QString>("shown");
        // The regular price appears beside the sale price only if the sale is lower: 99.5 is below
        // 120, so both show. Equal or higher sales show one price.
        QTest::newRow("sale") << 120.0 << 99.5 << "$ 120.0"
                              << "$ 99.5";
        QTest::newRow("equal") << 100.0 << 100.0 << ""
                               << "$ 100.0";
        QTest::newRow("higher") << 80.0 << 90.0 << ""
                                << "$ 90.0";
        // A sale price of 0 is a price like the others, not a missing one: 0 is below 80, so both
        // texts show.
        QTest::newRow("free") << 80.0 << 0.0 << "$ 80.0"
                              << "$ 0.0";
        // Ordering comparisons with NaN are false, so 10 does not count as lower and the single
        // form is used.
        QTest::newRow("not a number") << std::nan("") << 10.0 << ""
                                      << "$ 10.0";
    }
    void priceTag()
    {
        QFETCH(double, price);
        QFETCH(double, sale);
        QFETCH(QString, regular);
        QFETCH(QString, shown);
        PriceMediumTag tag(price, sale, QStringLiteral("$"));
        QCOMPARE(tag.saleText()->text(), shown);
        if (regular.isEmpty()) {
            QVERIFY(!tag.regularText());
            QCOMPARE(tag.saleText()->color(), ZKPalette::slate);
            QCOMPARE(tag.saleText()->size(), 14.0);
            QCOMPARE(tag.saleText()->weight(), 700);
            return;
        }
        QVERIFY(tag.regularText());
        QCOMPARE(tag.regularText()->text(), regular);
        QCOMPARE(tag.regularText()->color(), ZKPalette::red);
        QCOMPARE(tag.regularText()->decoration(), TextDecoration::lineThrough);
        QCOMPARE(tag.regularText()->size(), 16.0);
        QCOMPARE(tag.regularText()->weight(), 900);
        QCOMPARE(tag.saleText()->color(), ZKPalette::successGreen);
        QCOMPARE(tag.saleText()->size(), 20.0);
        QCOMPARE(tag.saleText()->weight(), 700);
        // The tag was never laid out in a window, so it is given its preferred size before it is
        // drawn.
        tag.resize(tag.sizeHint());
        const QImage image = kittest::grab(&tag, QStringLiteral("price-tag"));
        QVERIFY(kittest::countNear(image, ZKPalette::red, 10) > 20);
        QVERIFY(kittest::countNear(image, ZKPalette::successGreen, 10) > 20);
    }

    void dottedLine()
    {
        const DottedLinePainter painter(ZKPalette::darkText, 1, 5, 3);
        const QList<QLineF> dashes = painter.dashes(QSizeF(20, 1));
        // Dashes of 3 and gaps of 5 repeat every 8, starting at 0, 8 and 16. The extra parentheses
        // keep the macro from splitting its arguments at the commas within the braces.
        QCOMPARE(dashes, (QList<QLineF>{QLineF(0, 0, 3, 0), QLineF(8, 0, 11, 0), QLineF(16, 0, 19, 0)}));
        QVERIFY(painter.dashes(QSizeF(0, 1)).isEmpty());
        // A dash counts if it starts inside the width: the third starts at 16, below 17, though it
        // would reach 19.
        QCOMPARE(painter.dashes(QSizeF(17, 1)).size(), 3);
        // With dash and gap both 0 the step would be 0; the expected result is an empty list, not
        // an endless loop.
        QVERIFY(DottedLinePainter(Qt::black, 1, 0, 0).dashes(QSizeF(20, 1)).isEmpty());

        ZKDottedLine line;
        line.resize(20, 1);
        QCOMPARE(line.height(), 1);
        const QImage image = kittest::grab(&line, QStringLiteral("dotted-line"));
        for (int x = 0; x < 20; ++x) {
            // Within each stretch of 8 pixels the first three are dark: 0 to 2, 8 to 10 and 16 to
            // 18.
            const bool dash = (x % 8) < 3;
            QCOMPARE(image.pixelColor(x, 0) == ZKPalette::darkText, dash);
        }
    }

    void paymentRows()
    {
        QList<PaymentGateway> picked;
        ZKPaymentGatewaySection2 section([&picked](PaymentGateway g) { picked << g; });
        section.resize(390, 300);
        section.show();
        const QList<PaymentGateway> order = {PaymentGateway::applePay, PaymentGateway::creditCard,
                                             PaymentGateway::paypal,   PaymentGateway::cashOnDelivery,
                                             PaymentGateway::razorpay, PaymentGateway::netbanking};
        const QStringList labels = {QStringLiteral("Apple Pay"), QStringLiteral("Credit card"),
                                    QStringLiteral("Paypal"),    QStringLiteral("Cash"),
                                    QStringLiteral("Razorpay"),  QStringLiteral("Netbanking")};
        for (int i = 0; i < order.size(); ++i) {
            ZKTapTarget *row = section.row(order[i]);
            QCOMPARE(row->height(), 50);
            // Rows are stacked without gaps, six of 50 filling the 300 of the section, so the last
            // starts at 250.
            QCOMPARE(row->y(), 50 * i);
            QCOMPARE(row->findChild<BaseText *>()->text(), labels[i]);
            kittest::tap(row, QPoint(200, 25));
        }
        // Not QCOMPARE: the kit's toString(PaymentGateway) would stand in for QTest's.
        QVERIFY(picked == order);
        QCOMPARE(toString(PaymentGateway::cashOnDelivery), QStringLiteral("PaymentGateway.cashOnDelivery"));
        const QImage image = kittest::grab(&section, QStringLiteral("payment-section"));
        QCOMPARE(image.pixelColor(100, 25), ZKPalette::white);
    }

    void sortSheetReportsThenCloses()
    {
        QList<std::optional<QString>> reports;
        // Set inside the callback, because afterwards the depth is back at 1 and the order of
        // reporting and closing could not be told.
        int depthWhenReported = 0;
        auto open = [&] {
            auto *sheet = new ZKSortSheet2(sortOptions, [&](std::optional<QString> option) {
                reports << option;
                depthWhenReported = _nav->depth();
            });
            NavigationService::instance().showBottomSheet(_nav->topRoute(), sheet, 0.7);
            return sheet;
        };
        ZKSortSheet2 *sheet = open();
        QCOMPARE(_nav->depth(), 2);
        QCOMPARE(sheet->rows().size(), 8);
        kittest::grab(_nav.get(), QStringLiteral("sort-sheet"));
        // QPointer turns null when the sheet is deleted, which may come later than the drop in
        // depth; hence the QTRY below.
        const QPointer<QWidget> watched(sheet);
        kittest::tap(sheet->rows().at(2)->titleTarget());
        QCOMPARE(reports.size(), 1);
        QCOMPARE(reports.first(), std::optional<QString>(QStringLiteral("Rating")));
        // The option was handed over while the sheet was still open, then it closed.
        QCOMPARE(depthWhenReported, 2);
        QCOMPARE(_nav->depth(), 1);
        QTRY_VERIFY(!watched);

        ZKSortSheet2 *again = open();
        for (ZKCheckboxWithTitle2 *row : again->rows())
            QVERIFY(!row->isSelected());
        // The first sheet was answered through a row's title, this one through a row's checkbox;
        // both have to report and close.
        kittest::tap(again->rows().at(0)->checkbox());
        QCOMPARE(reports.last(), std::optional<QString>(QStringLiteral("Relevance")));
        QCOMPARE(_nav->depth(), 1);
    }

    void backBarPops_data()
    {
        QTest::addColumn<bool>("withTitle");
        QTest::newRow("arrow only") << false;
        QTest::newRow("title") << true;
    }
    void backBarPops()
    {
        QFETCH(bool, withTitle);
        auto *page = new QWidget;
        auto *bar = new BackNavigationBar(withTitle ? std::optional<QString>(QStringLiteral("Add Card")) : std::nullopt,
                                          true, 60, page);
        bar->resize(390, bar->height());
        NavigationService::instance().navigate(page);
        QCOMPARE(_nav->depth(), 2);
        QCOMPARE(bar->preferredHeight(), 60);
        QVERIFY(bar->height() >= 60);
        // The arrow's row sits 60 below the top, 16 in from the left.
        QCOMPARE(bar->backArrow()->mapTo(bar, QPoint(0, 0)).x(), 16);
        QVERIFY(bar->backArrow()->mapTo(bar, QPoint(0, 0)).y() >= 60);
        QCOMPARE(bool(bar->titleTarget()), withTitle);
        const QImage image = kittest::grab(bar, QString::fromLatin1(withTitle ? "back-bar-title" : "back-bar"));
        QCOMPARE(image.pixelColor(200, 10), ZKPalette::white);
        // Where there is a title, it is tapped in place of the arrow, so each has a row showing
        // that it leads back. The cast gives both branches one type.
        kittest::tap(withTitle ? static_cast<QWidget *>(bar->titleTarget()) : bar->backArrow());
        QCOMPARE(_nav->depth(), 1);
    }

    void titleBar()
    {
        TitleNavigationBar bar(QStringLiteral("Bookings"));
        bar.resize(390, bar.height());
        bar.show();
        QCOMPARE(bar.preferredHeight(), 40);
        QCOMPARE(bar.titleText()->weight(), 900);
        QCOMPARE(bar.titleText()->size(), 16.0);
        QCOMPARE(bar.height() - (bar.titleText()->y() + bar.titleText()->height()), 16);
        QCOMPARE(kittest::grab(&bar, QStringLiteral("title-bar")).pixelColor(5, 5), ZKPalette::white);
    }

    void emptyScreen_data()
    {
        QTest::addColumn<bool>("withBack");
        QTest::newRow("both callbacks") << true;
        QTest::newRow("only ok") << false;
    }
    void emptyScreen()
    {
        QFETCH(bool, withBack);
        int ok = 0;
        int back = 0;
        // Calling an empty std::function throws, so with nullptr a tap on the back button must not
        // reach the call. The button stays visible all the same.
        ZKEmptyScreen5 screen(
            emptyData(), [&ok] { ++ok; }, withBack ? std::function<void()>([&back] { ++back; }) : nullptr);
        screen.resize(390, 844);
        screen.show();
        QVERIFY(screen.backButton()->isVisible());
        kittest::tap(screen.okButton()->button());
        kittest::tap(screen.backButton()->button());
        QCOMPARE(ok, 1);
        QCOMPARE(back, withBack ? 1 : 0);
        QCOMPARE(screen.backButton()->button()->fillColor(), ZKPalette::white);
        QCOMPARE(screen.backButton()->button()->titleColor(), ZKPalette::accent);
        QCOMPARE(screen.backButton()->frame()->borderColor(), ZKPalette::darkBorder);
        const QImage image = kittest::grab(&screen, QStringLiteral("empty-screen"));
        // Accent at the top, darkening to near black at the foot.
        QCOMPARE(image.pixelColor(5, 0), ZKPalette::accent);
        // Row 843 is the last of 844; lightness runs from 0 to 255.
        QVERIFY(image.pixelColor(5, 843).lightness() < 10);
    }
};

// The class has Q_OBJECT in a .cpp file, so moc's output is included below it.
QUORVEL_TEST_MAIN(TestKitButtons)
#include "tst_kit_buttons.moc"
