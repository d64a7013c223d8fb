// Draws every component of the UI kit once, each on its own small screen,
// and puts the pictures together into one PNG for review:
//
//   QT_QPA_PLATFORM=offscreen build/bench/kit_sheet [out.png]
//
// The file goes to the path given, else to kit-sheet.png in QUORVEL_SHOT_DIR
// or in the current folder.
#include "app/zeph_kit_core/components/buttons/zk_buttons.h"
#include "app/zeph_kit_core/components/calendar/zk_calender.h"
#include "app/zeph_kit_core/components/carousel/zk_carousel_slider.h"
#include "app/zeph_kit_core/components/carousel/zk_image_carousel.h"
#include "app/zeph_kit_core/components/carousel/zk_indicator.h"
#include "app/zeph_kit_core/components/checkbox/checkbox2.h"
#include "app/zeph_kit_core/components/checkbox/checkbox_with_title2.h"
#include "app/zeph_kit_core/components/common_components.h"
#include "app/zeph_kit_core/components/country_picker/country_picker.h"
#include "app/zeph_kit_core/components/custom_texts.h"
#include "app/zeph_kit_core/components/form_fields/input_field.h"
#include "app/zeph_kit_core/components/form_fields/rounded_input_mobile_number_field.h"
#include "app/zeph_kit_core/components/image/image1.h"
#include "app/zeph_kit_core/components/lines/dotted_line.h"
#include "app/zeph_kit_core/components/loader/loader1.h"
#include "app/zeph_kit_core/components/navigation_bar.h"
#include "app/zeph_kit_core/components/payment_gateway_sections/payment_gateway_section2.h"
#include "app/zeph_kit_core/components/price_tags/price_tag.h"
#include "app/zeph_kit_core/components/range_slider/zk_range_slider.h"
#include "app/zeph_kit_core/components/rating_bar/zk_rating_bar.h"
#include "app/zeph_kit_core/components/rating_flags/rating_minimal_view1.h"
#include "app/zeph_kit_core/components/rating_flags/rating_minimal_view2.h"
#include "app/zeph_kit_core/components/rating_flags/rating_minimal_view3.h"
#include "app/zeph_kit_core/components/rating_overview/rating_bar.h"
#include "app/zeph_kit_core/components/rating_overview/rating_overview_type5.h"
#include "app/zeph_kit_core/components/rating_overview/rating_star.h"
#include "app/zeph_kit_core/components/rating_selector/rating_selector_type4.h"
#include "app/zeph_kit_core/components/review_tile/review_tile_type7.h"
#include "app/zeph_kit_core/components/search_bar/zk_search_bar_type1.h"
#include "app/zeph_kit_core/components/search_bar/zk_search_bar_type4.h"
#include "app/zeph_kit_core/components/section_headings/section_headings.h"
#include "app/zeph_kit_core/components/segment_bar/segment_bar.h"
#include "app/zeph_kit_core/components/sort/sort_sheet2.h"
#include "app/zeph_kit_core/components/stepper/numeric_stepper6.h"
#include "app/zeph_kit_core/components/tab_bar/tab_bar.h"
#include "app/zeph_kit_core/extensions/widget_extension/decoration_extension.h"
#include "app/zeph_kit_core/extensions/widget_extension/generic_widget_extension.h"
#include "app/zeph_kit_core/helper/navigation_service.h"
#include "app/zeph_kit_core/model/overall_rating_overview_model.h"
#include "app/zeph_kit_core/model/review.h"
#include "app/zeph_kit_core/screens/empty_screens/empty_screen5.h"
#include "app/zeph_kit_core/theme/kit_fonts.h"
#include "app/zeph_kit_core/theme/kit_theme.h"
#include "app/zeph_kit_core/theme/theme_icon.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Sizes in pixels. A screen keeps 640 - 2 * 16 = 608 for its component, which is why views fixed
// at 600 wide fit. Three columns give a sheet of 3 * (640 + 16) + 16 = 1984.
constexpr int kScreenWidth = 640;
constexpr int kPadding = 16;
// Height of the band above each picture that holds its name; main() adds it to the height of every
// row.
constexpr int kCaption = 28;
constexpr int kColumns = 3;

// One picture of the sheet: a component on a white screen of its own, so
// that what sizes itself from the screen (the segment bar) sees that screen.
struct Shot {
    QString name;
    // A finished picture that needs no widget any more: the screen it was taken from is gone by
    // the time main() draws it.
    QImage image;
};

// Runs a fixed number of passes over the event queue and never waits. Several are needed because
// handling one event often posts another, such as a layout request after a show. A timer that is
// not yet due stays unfired, so an animation is caught wherever it stands.
void settle(int turns = 5)
{
    for (int i = 0; i < turns; ++i)
        QCoreApplication::processEvents();
}

// Builds, shows, grabs and destroys one component before it returns. make is called here and not
// kept, so a caller's lambda may capture locals by reference. The view that make returns must have
// no other owner: the layout hands it to screen, which deletes it at the end of this function.
Shot shoot(const QString &name, int height, const std::function<QWidget *()> &make)
{
    QWidget screen;
    screen.setAutoFillBackground(true);
    QPalette palette = screen.palette();
    palette.setColor(QPalette::Window, Qt::white);
    screen.setPalette(palette);
    auto *column = new QVBoxLayout(&screen);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    // The stretch of 1 gives the view all the height inside the padding, so a height of 460 leaves
    // it 460 - 32 = 428.
    column->addWidget(make(), 1);
    // Sized before it is shown, so that the first layout already works with the final width. The
    // layout of a window also enforces its minimum size, so the picture can come out higher than
    // asked; main() therefore measures the image.
    screen.resize(kScreenWidth, height);
    screen.show();
    // Pending layout and zero timers have to run before the grab, or the picture shows the
    // component half arranged.
    settle();
    Shot shot{name, screen.grab().toImage()};
    screen.hide();
    return shot;
}

// Several small views of one family, one under the other.
QWidget *stack(std::vector<QWidget *> views, int spacing = 12)
{
    // The box has no parent yet; it becomes the owner of the views through its layout, and the
    // screen in shoot() becomes the owner of the box.
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    for (QWidget *view : views) {
        // Views that take the width they are given get all of it.
        const bool wide = view->sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag;
        // An empty alignment lets the view fill the row, while AlignLeft keeps it at its own
        // preferred width. Without the distinction, either the small tags would be stretched or
        // the wide bars would shrink.
        column->addWidget(view, 0, wide ? Qt::Alignment() : Qt::AlignLeft);
    }
    // Takes up the height left over, so that the views stay packed at the top instead of being
    // spread over the screen.
    column->addStretch(1);
    return box;
}

QWidget *caption(const QString &text, QWidget *view)
{
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    auto *label = new QLabel(text);
    // A common minimum width lines the views up one below the other when caption() rows are
    // stacked. A text wider than 150 pushes its own view further right.
    label->setMinimumWidth(150);
    row->addWidget(label);
    row->addWidget(view, 1, Qt::AlignLeft);
    return box;
}

// Fixes the size of a view whose own size hint would not give the wanted picture. It returns the
// same pointer, so that it can be used inside the lists given to stack(). The order of wrapping
// matters: border(sized(view)) fixes the content, and sized(border(view)) would fix the decorated
// whole.
QWidget *sized(QWidget *view, int width, int height)
{
    view->setFixedSize(width, height);
    return view;
}

// Midnight in UTC, so that the day does not shift with the time zone of the machine.
QDateTime utc(int y, int m, int d)
{
    return QDateTime(QDate(y, m, d), QTime(0, 0), Qt::UTC);
}

// Takes the pictures one after another; their order here is their order on the sheet, left to
// right and then down. The callbacks passed to the components are empty because nobody operates
// them. A new component needs one more push_back and no change in main(), which works out the rows
// from the number of shots.
std::vector<Shot> shootAll()
{
    std::vector<Shot> shots;
    // Given to two labels of the same size, 300 by 40 with two lines at most, which differ just in
    // their overflow setting, so that the two ways of cutting text can be compared.
    const QString words = QStringLiteral("A quiet room with a view of the old harbour, breakfast included, "
                                         "late check-out on request and free parking nearby.");

    shots.push_back(shoot(QStringLiteral("Text styles"), 460, [&] {
        return stack({new BodyExtraSmallText(QStringLiteral("BodyExtraSmallText 10")),
                      new BodySmallText(QStringLiteral("BodySmallText 12")),
                      new BodyMediumText(QStringLiteral("BodyMediumText 14")),
                      new BodyLargeText(QStringLiteral("BodyLargeText 16")),
                      new BodyExtraLargeText(QStringLiteral("BodyExtraLargeText 18")),
                      new Heading6Text(QStringLiteral("Heading6Text 18")),
                      new Heading5Text(QStringLiteral("Heading5Text 20"), {.weight = 700}),
                      new Heading4Text(QStringLiteral("Heading4Text 24")),
                      new Heading3Text(QStringLiteral("Heading3Text 32")),
                      sized(new BodyLargeText(words, {.maxLines = 2}), 300, 40),
                      sized(new BodyLargeText(words, {.maxLines = 2, .overflow = TextOverflow::ellipsis}), 300, 40)},
                     4);
    }));

    shots.push_back(shoot(QStringLiteral("Icons (every member)"), 420, [] {
        auto *grid = new QWidget;
        auto *layout = new QGridLayout(grid);
        layout->setSpacing(6);
        // Icons go 22 to a row: number 45 lands in row 45 / 22 = 2, column 45 % 22 = 1. At size 20
        // with gaps of 6 a row takes 22 * 20 + 21 * 6 = 566, within the 608 there are. The cast
        // needs the members of ZKIcon to run from 0 without gaps up to zkIconCount.
        for (int i = 0; i < zkIconCount; ++i)
            layout->addWidget(new ZKIconWidget(ZKIcon(i), 20), i / 22, i % 22);
        return grid;
    }));

    shots.push_back(shoot(QStringLiteral("Decorations, chip, headings, rows"), 420, [] {
        // The image and overlay() take 80 before 160, while sized() below takes the width first:
        // both describe a view 160 wide and 80 high. Keep the pairs in step when changing one.
        auto *overlay = PinchZoomImageExtension::overlay(
            new ZKImage1(QStringLiteral("assets/core/empty_screen/19.png"), 80, 160, BoxFit::cover), 80, 160);
        return stack(
            {DecorationExtension::border(sized(new BodyMediumText(QStringLiteral(" border(20, 1)")), 200, 40), 20, 1),
             DecorationExtension::shadow(sized(new BodyMediumText(QStringLiteral(" shadow()")), 200, 40)),
             ClipRectExtension::round(
                 sized(new ZKImage1(QStringLiteral("assets/payment/paypal.png"), 40, 120, BoxFit::cover), 120, 40), 10),
             AppChip::makeChip2(new BodyLargeText(QStringLiteral("Confirmed"), {.color = ZKPalette::white}),
                                ZKPalette::successGreen),
             sized(section_headings::headingType2([] {}, QStringLiteral("Popular")), 560, 36),
             sized(section_headings::headingType6([] {}, QStringLiteral("Nearby")), 560, 30),
             sized(common_components::chargeRow(QStringLiteral("Taxes")), 560, 24),
             sized(common_components::divider(1), 560, 1), sized(overlay, 160, 80)});
    }));

    // The two buttons get the same style and size, so that isDisabled is the one setting that
    // tells their looks apart.
    shots.push_back(shoot(QStringLiteral("Navigation bars, buttons"), 300, [] {
        return stack(
            {new BackNavigationBar(QStringLiteral("Booking")),
             sized(new TitleNavigationBar(QStringLiteral("Reviews")), 600, 40),
             sized(new ZKButton(ZKButtonStyle::style1, QStringLiteral("Book now"), [] {}), 300, 50),
             sized(new ZKButton(ZKButtonStyle::style1, QStringLiteral("Disabled"), [] {}, {.isDisabled = true}), 300,
                   50)});
    }));

    // The fields get pointers to these documents. As statics they outlive the fields, which
    // shoot() destroys, and the lambda can name them without a capture.
    static QTextDocument name;
    static QTextDocument phone;
    shots.push_back(shoot(QStringLiteral("Form fields"), 300, [] {
        return stack({sized(new ZKFormTextField(&name, QStringLiteral("Your name"), QStringLiteral("Name")), 600, 90),
                      sized(new ZKFormFieldMobileTextField(&phone, QStringLiteral("Mobile number")), 600, 70)});
    }));

    shots.push_back(shoot(QStringLiteral("Search bars"), 200, [] {
        return stack({sized(new ZKSearchBarType1(true), 600, 50),
                      sized(new ZKSearchBarType4([](const QString &) {}, [](const QString &) {}), 600, 50)});
    }));

    // Returned without stack(), so the picker itself gets the whole area inside the padding rather
    // than its preferred height.
    shots.push_back(
        shoot(QStringLiteral("Country picker"), 520, [] { return new CountryPicker([](const Country &) {}); }));

    // The dates passed are constants and not read from the clock: 14 December 2026 lies between
    // the two utc() dates, 2010 and 2030. Keep it between them if one is moved.
    shots.push_back(shoot(QStringLiteral("Calendar (range)"), 520, [] {
        ZKCalenderConfig config;
        config.selectionType = CalendarSelectionType::range;
        return new ZKCalender(
            QDateTime(QDate(2026, 12, 14), QTime(9, 30), Qt::UTC), utc(2010, 10, 16), utc(2030, 3, 14),
            [](const QDateTime &) {}, [](const QList<QDateTime> &) {}, [](const QDateTime &, const QDateTime &) {},
            config);
    }));

    shots.push_back(shoot(QStringLiteral("Range slider"), 360, [] {
        // Held by a shared pointer, so that the range is not tied to the scope of this lambda,
        // which ends before the slider is painted. The values 2000 and 6000 lie inside 0 to 10000
        // and are multiples of the step of 100.
        auto range = std::make_shared<ZKSliderRange>(ZKSliderRange{2000, 6000});
        return new ZKRangeSlider({.min = 0,
                                  .max = 10000,
                                  .range = range,
                                  .onChanged = [](const ZKSliderRange &) {},
                                  .trackWidth = 4,
                                  .interval = 1000,
                                  .step = 100,
                                  .type = SliderType::vertical,
                                  .activeColor = ZKPalette::accent,
                                  .inactiveColor = ZKPalette::lightFill});
    }));

    shots.push_back(shoot(QStringLiteral("Stepper, check boxes, loader"), 240, [] {
        return stack(
            {caption(QStringLiteral("ZKNumericStepper6"), new ZKNumericStepper6(1, 15, 5, 1, 999, 1, [](int) {})),
             caption(QStringLiteral("ZKCheckbox2"), new ZKCheckbox2(true, [](bool) {})),
             caption(QStringLiteral("ZKCheckboxWithTitle2"),
                     new ZKCheckboxWithTitle2(QStringLiteral("Free breakfast"), true, [](bool) {})),
             caption(QStringLiteral("ZKLoader1"), new ZKLoader1)});
    }));

    shots.push_back(shoot(QStringLiteral("Segment bar, tab bar"), 260, [] {
        // Static for the same reason as the text documents: the tab bar gets its address and is
        // used after this lambda has returned. The 3 matches the three labels given to the bar.
        static ZKTabController tabs(3, 1);
        return stack(
            {new ZKSegmentBar([](const GenericItem &) {},
                              {{QStringLiteral("All")}, {QStringLiteral("Positive")}, {QStringLiteral("Negative")}},
                              SegmentType::segmentType2),
             sized(new ZKTabBar(&tabs,
                                {QStringLiteral("Upcoming"), QStringLiteral("Completed"), QStringLiteral("Cancelled")},
                                false, true),
                   600, 50)});
    }));

    const QStringList pictures{QStringLiteral("assets/core/empty_screen/19.png"),
                               QStringLiteral("assets/payment/credit-card.png"),
                               QStringLiteral("assets/payment/paypal.png")};
    shots.push_back(shoot(QStringLiteral("Carousels, page indicators"), 420, [pictures] {
        // The cards are made without a parent and handed to the slider as a list, one for each
        // picture.
        QList<QWidget *> cards;
        for (const QString &picture : pictures)
            cards << new ZKImage1(picture, 100, std::nullopt, BoxFit::contain);
        // Page 1 is the middle one of three cards, and at a fraction of 0.8 a page takes 480 of
        // the 600 pixels, which leaves 120 for its neighbours. autoPlay is off so that the page
        // cannot move on before the grab.
        return stack({sized(new ZKImageCarousel(pictures, ImageCarouselStyle::style1), 600, 180),
                      sized(new ZKCarouselSlider(cards, {.viewportFraction = 0.8,
                                                         .initialPage = 1,
                                                         .autoPlay = false,
                                                         .autoPlayInterval = std::chrono::seconds(3),
                                                         .autoPlayAnimationDuration = std::chrono::milliseconds(800),
                                                         .onPageChanged = [](int) {},
                                                         .height = 100.0}),
                            600, 100),
                      new ZKIndicator1({.itemCount = 4,
                                        .currentIndex = 1,
                                        .inactiveColor = ZKPalette::lightFill,
                                        .activeColor = ZKPalette::accent}),
                      new ZKIndicator2({.itemCount = 4,
                                        .currentIndex = 2,
                                        .inactiveColor = ZKPalette::lightFill,
                                        .activeColor = ZKPalette::accent})});
    }));

    shots.push_back(shoot(QStringLiteral("Ratings"), 520, [] {
        // Ratings of 3.5 and 4.5 are used rather than whole numbers, so that the sheet also shows
        // what a component does with a fraction.
        return stack(
            {new ZKRatingBar({.starCount = 5, .size = 24, .initialRating = 3.5, .onRatingChanged = [](double) {}}),
             new ZKRatingStar(4.5, 18), sized(new ZKRatingValueBar(QStringLiteral("5"), 0.7, 120), 400, 20),
             new ZKRatingAndReviewStyle1(QStringLiteral("4.5")),
             new ZKRatingAndReviewStyle2(QStringLiteral("4.5"), QStringLiteral("120"), ZKPalette::accent),
             new ZKRatingAndReviewStyle2Large(QStringLiteral("4.5"), QStringLiteral("120")),
             new ZKRatingAndReviewStyle3(QStringLiteral("4.5"), QStringLiteral("120")),
             sized(new ZKRatingSelectorType4(
                       {5, 4, 3}, [](int) {}, [](int) {}),
                   600, 170)});
    }));

    shots.push_back(shoot(QStringLiteral("Rating overview, review tile"), 520, [] {
        // at(0) needs dummyData() to hold at least one review. The record passes through fromJson,
        // so the tile shows what that reader makes of it.
        return stack({new ZKRatingOverViewType5(overallRatingDummyData()),
                      sized(new ZKReviewTileType7(ReviewModel::fromJson(ReviewModel::dummyData().at(0))), 600, 160)});
    }));

    shots.push_back(shoot(QStringLiteral("Price tag, dotted line, sort sheet"), 420, [] {
        // The sort sheet stands here as an ordinary view of 600 by 300; a sheet that is pushed
        // over a page is shown by the navigator's shot.
        return stack({new PriceMediumTag(120, 99.5, QStringLiteral("$")), sized(new ZKDottedLine(1), 600, 4),
                      sized(new ZKSortSheet2({QStringLiteral("Price: low to high"),
                                              QStringLiteral("Price: high to low"), QStringLiteral("Rating")},
                                             [](std::optional<QString>) {}),
                            600, 300)});
    }));

    shots.push_back(shoot(QStringLiteral("Payment gateways"), 420,
                          [] { return new ZKPaymentGatewaySection2([](PaymentGateway) {}); }));

    shots.push_back(shoot(QStringLiteral("Empty screen"), 520, [] {
        return new ZKEmptyScreen5(
            {QStringLiteral("No bookings yet"), QStringLiteral("Your stays show up here."),
             QStringLiteral("assets/core/empty_screen/19.png"), QStringLiteral("Explore"), QStringLiteral("Back")},
            [] {}, [] {});
    }));

    shots.push_back(shoot(QStringLiteral("Navigator with a bottom sheet"), 520, [] {
        auto *home = new BodyLargeText(QStringLiteral("The page below the sheet"));
        auto *navigator = new ZKNavigator(home);
        // The push waits for the event loop: this lambda runs before the screen is resized and
        // shown, when the navigator has no final size to place a sheet in. The zero timer fires
        // within settle(), whose later passes are left for the sheet to be laid out. With
        // navigator as the context, the call is dropped if the navigator goes first.
        QTimer::singleShot(0, navigator, [navigator] {
            navigator->pushBottomSheet(new BodyLargeText(QStringLiteral("  A bottom sheet")),
                                       ZKSizes::sheetHeightFraction);
        });
        return navigator;
    }));
    return shots;
}

} // namespace

int main(int argc, char *argv[])
{
    // Has to come before the QApplication, whose constructor picks the platform. A value set by
    // the caller is kept, so the same program can also draw on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Fonts can be loaded only once the application object exists. Missing ones are reported and
    // the run goes on, with exit status 0 if the sheet is written.
    if (!ZKFonts::ensureLoaded())
        std::fprintf(stderr, "kit_sheet: some fonts are missing; the sheet shows fallbacks\n");

    const std::vector<Shot> shots = shootAll();
    // Fewer shots than kColumns make a narrower sheet. There must be at least one shot, because
    // columns is a divisor below; the 18 that shootAll() adds give 3 columns and 6 rows.
    const int columns = std::min<int>(kColumns, int(shots.size()));
    std::vector<int> rowHeights;
    for (std::size_t i = 0; i < shots.size(); ++i) {
        const std::size_t row = i / std::size_t(columns);
        if (rowHeights.size() <= row)
            rowHeights.push_back(0);
        // A row is as high as its tallest picture plus the caption. The first row asks for 460,
        // 420 and 420, which makes 460 + 28 = 488.
        rowHeights[row] = std::max(rowHeights[row], shots[i].image.height() + kCaption);
    }
    int total = 0;
    for (int h : rowHeights)
        total += h;
    // There is one more gap than there are columns or rows, since the padding also runs along the
    // outer edges: 6 rows have 7 gaps, 7 * 16 = 112 pixels.
    QImage sheet(columns * (kScreenWidth + kPadding) + kPadding, total + kPadding * int(rowHeights.size() + 1),
                 QImage::Format_ARGB32);
    // The fill is needed because a new QImage holds undefined pixels. The grey also sets the white
    // screens apart from the gaps.
    sheet.fill(QColor(0xE0, 0xE0, 0xE0));
    QPainter painter(&sheet);
    painter.setFont(ZKFonts::text(16, 700));
    int y = kPadding;
    for (std::size_t i = 0; i < shots.size(); ++i) {
        const int column = int(i) % columns;
        const int row = int(i) / columns;
        // y moves on at the first picture of each later row, by the height of the row just
        // finished. With a first row of 488 the second starts at 16 + 488 + 16 = 520.
        if (column == 0 && row > 0)
            y += rowHeights[std::size_t(row - 1)] + kPadding;
        // Column 2 starts at 16 + 2 * 656 = 1328 and ends at 1968, one padding before the right
        // edge at 1984.
        const int x = kPadding + column * (kScreenWidth + kPadding);
        painter.setPen(Qt::black);
        painter.drawText(QRect(x, y, kScreenWidth, kCaption), Qt::AlignLeft | Qt::AlignVCenter, shots[i].name);
        painter.drawImage(x, y + kCaption, shots[i].image);
    }
    // Ends the drawing before the image is saved, so that the painter holds nothing back and no
    // longer uses the sheet.
    painter.end();

    // An empty argument counts as none and leads to the default path; further arguments are
    // ignored.
    QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (out.isEmpty()) {
        const QString dir = qEnvironmentVariable("QUORVEL_SHOT_DIR");
        out = (dir.isEmpty() ? QDir::currentPath() : dir) + QStringLiteral("/kit-sheet.png");
    }
    // The format follows from the ending of the file name, so a path without a known ending fails
    // here, as does a folder that does not exist: none is created. A failure gives exit status 1,
    // which a script can test.
    if (!sheet.save(out)) {
        std::fprintf(stderr, "kit_sheet: could not write %s\n", qPrintable(out));
        return 1;
    }
    // The number is that of the pictures, not of the single widgets, as many shots show a whole
    // family.
    std::printf("kit_sheet: %d components on %s\n", int(shots.size()), qPrintable(out));
    return 0;
}
