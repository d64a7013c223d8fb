/*
 * Shows a column of filter categories beside a scroll area with the panel of the selected one. A
 * tap leads to selectCategory(), which stores the category, recolours the rows and has showPanel()
 * replace the panel with a new one from filterAndSortWidget(). Categories are known by their
 * translated text, which serves as label, as object name of the row and as key for the panel. The
 * price range lives in the screen and outlasts a change of panel, while ticks and the bed count
 * belong to the panel's widgets and are lost with it.
 */
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/main/filter_screen.h"

#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/generic_components/page_parts.h"
#include "app/zeph_kit_core/components/checkbox/checkbox_with_title2.h"
#include "app/zeph_kit_core/components/common_components.h"
#include "app/zeph_kit_core/components/custom_texts.h"
#include "app/zeph_kit_core/components/kit_box.h"
#include "app/zeph_kit_core/components/rating_selector/rating_selector_type4.h"
#include "app/zeph_kit_core/components/stepper/numeric_stepper6.h"
#include "app/zeph_kit_core/extensions/widget_extension/gesture_extension.h"
#include "app/zeph_kit_core/helper/navigation_service.h"
#include "app/zeph_kit_core/theme/kit_theme.h"
#include "app/zeph_kit_core/theme/theme_icon.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int categoryRowHeight = 65;
constexpr int checkboxRowHeight = 50;
// A share of the screen's own width, applied again at each resize.
constexpr double categoryPaneShare = 0.3;
// A share of the window's height, read when the price panel is built.
constexpr double priceBoxShare = 0.4;

// The colour is taken by value, so the palette's own entry keeps its opacity.
QColor tint(QColor colour, double opacity)
{
    colour.setAlphaF(float(opacity));
    return colour;
}

} // namespace

// The initial category must be one of the texts in the list, or no row would be highlighted at
// first. The order in the body matters too: categoryPane() makes the rows and the scroll area must
// exist before showPanel() fills it.
FilterScreen::FilterScreen(QWidget *parent)
    : QWidget(parent), _selectedCategory(tr("Star rating")),
      _priceRange(std::make_shared<ZKSliderRange>(ZKSliderRange{40, 80})),
      _categories{tr("Star rating"), tr("Price range"),    tr("Meals"),
                  tr("Beds"),        tr("Number of beds"), tr("Free cancellation")},
      _mealOptions{tr("Kitchen facilities"), tr("Breakfast and dinner included")},
      _bedOptions{tr("Single bed"), tr("Double bed")}, _cancellationOptions{tr("Free cancellation")}
{
    setObjectName(QStringLiteral("FilterScreen"));
    pageParts::whiteBackground(this);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 70, 0, 0);
    column->setSpacing(0);
    column->addWidget(header());
    column->addSpacing(20);
    column->addWidget(common_components::divider(0.5));

    auto *panes = new QHBoxLayout();
    panes->setContentsMargins(0, 0, 0, 0);
    panes->setSpacing(0);
    panes->addWidget(categoryPane());
    auto *split = new ZKBox(this);
    split->setFill(ZKPalette::slate);
    split->setFixedWidth(1);
    panes->addWidget(split);
    // The scroll area starts empty and stays for the life of the screen; only the widget inside it
    // is exchanged.
    _panelArea = pageParts::verticalScroller(nullptr, this);
    panes->addWidget(_panelArea, 1);
    column->addLayout(panes, 1);
    showPanel();
}

QWidget *FilterScreen::header()
{
    auto *row = new QWidget(this);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 0, 16, 0);
    auto *close = GestureExtension::tapGesture(new ZKIconWidget(ZKIcon::close, 24, ZKPalette::darkText),
                                               [] { NavigationService::instance().goBack(); });
    close->setObjectName(QStringLiteral("FilterClose"));
    layout->addWidget(close);
    layout->addSpacing(16);
    layout->addWidget(new Heading6Text(tr("Filter"), {.weight = 900}), 1);
    layout->addWidget(new BodyMediumText(tr("CLEAR ALL"), {.weight = 700, .color = ZKPalette::accent}));
    return row;
}

// Each row is a tap target around a coloured box and carries its category as object name, by which
// categoryRow() finds it. The colours are set last, because restyleCategories() looks the rows up
// in the finished layout.
QWidget *FilterScreen::categoryPane()
{
    _categoryPane = new QWidget(this);
    _categoryPane->setObjectName(QStringLiteral("FilterCategories"));
    _categoryLayout = new QVBoxLayout(_categoryPane);
    _categoryLayout->setContentsMargins(0, 0, 0, 0);
    _categoryLayout->setSpacing(1); // the white line between the rows
    for (const QString &category : _categories) {
        auto *box = new ZKBox();
        box->setFixedHeight(categoryRowHeight);
        auto *inner = new QHBoxLayout(box);
        inner->setContentsMargins(12, 0, 8, 0);
        inner->addWidget(new BodyMediumText(category, {.weight = 700}), 1, Qt::AlignVCenter);
        // The category is captured by value, so the handler has its own copy and does not depend
        // on the loop's reference.
        auto *row = GestureExtension::tapGesture(box, [this, category] { selectCategory(category); });
        row->setObjectName(category);
        _categoryLayout->addWidget(row);
    }
    _categoryLayout->addStretch(1);
    restyleCategories();
    return _categoryPane;
}

// The fraction is cut off: a width of 375 gives 112 for the pane, and a width of 400 gives 120.
// The panel area has the stretch and takes the rest.
void FilterScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _categoryPane->setFixedWidth(int(width() * categoryPaneShare));
}

// The layout ends with a stretch, an item whose widget() is null, hence the test before the name
// is read. A text that is no category gives null.
QWidget *FilterScreen::categoryRow(const QString &category) const
{
    for (int i = 0; i < _categoryLayout->count(); ++i) {
        QWidget *row = _categoryLayout->itemAt(i)->widget();
        if (row && row->objectName() == category)
            return row;
    }
    return nullptr;
}

// Recolours all rows, so the one selected before loses its tint without being remembered. The row
// is used without a null check and cast statically: this relies on categoryPane() having made, for
// every entry of _categories, a tap target with a ZKBox inside. Change both places together.
void FilterScreen::restyleCategories()
{
    for (const QString &category : _categories) {
        auto *row = static_cast<ZKTapTarget *>(categoryRow(category));
        auto *box = static_cast<ZKBox *>(row->child());
        box->setFill(category == _selectedCategory ? tint(ZKPalette::accent, 0.2) : ZKPalette::lightFill);
    }
}

// The text is not checked: one that is not in the list leaves no row highlighted and brings up the
// star rating panel. Selecting the current category again also builds a new panel, which resets
// its ticks.
void FilterScreen::selectCategory(const QString &category)
{
    _selectedCategory = category;
    restyleCategories();
    showPanel();
}

// takeWidget() gives the old panel back to us, so we must delete it, and can do so later. Calling
// setWidget() alone would delete it at once, perhaps while its own handler is still running. On
// the first call there is none to take.
void FilterScreen::showPanel()
{
    // The old panel may hold the widget whose tap brought us here.
    if (QWidget *old = _panelArea->takeWidget())
        old->deleteLater();
    _panel = filterAndSortWidget();
    _panelArea->setWidget(_panel);
}

// The comparisons are made on translated text, so the strings here must match those in the
// constructor's list letter for letter. Star rating has no test of its own: it is the panel for
// whatever matched nothing above.
QWidget *FilterScreen::filterAndSortWidget()
{
    if (_selectedCategory == tr("Price range"))
        return budgetSelector();
    if (_selectedCategory == tr("Meals"))
        return mealsTypeFilter();
    if (_selectedCategory == tr("Beds"))
        return bedsTypeFilter();
    if (_selectedCategory == tr("Number of beds"))
        return numberOfBedsTypeFilter();
    if (_selectedCategory == tr("Free cancellation"))
        return freeCancellationTypeFilter();
    auto *panel = new QWidget();
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(new ZKRatingSelectorType4(
        {1, 2, 3, 4, 5}, [](int) {}, [](int) {}));
    layout->addStretch(1);
    return panel;
}

// The slider is made anew with each panel but starts from the range the screen has kept.
QWidget *FilterScreen::budgetSelector()
{
    auto *panel = new QWidget();
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(8);
    auto *rangeRow = new QHBoxLayout();
    rangeRow->addWidget(new BodyLargeText(tr("Range"), {.weight = 700}), 1);
    rangeRow->addWidget(
        new BodyLargeText(QStringLiteral("$450000 - $550000"), {.weight = 700, .color = ZKPalette::accent}));
    layout->addLayout(rangeRow);

    auto *box = new QWidget();
    // With a window 800 high the box gets 320. The height is read once, so a later resize shows
    // after the panel has been built again. The screen opens on star rating, so this is not
    // reached during construction.
    box->setFixedHeight(int(window()->height() * priceBoxShare));
    auto *boxRow = new QHBoxLayout(box);
    boxRow->setContentsMargins(0, 0, 0, 0);
    auto *labels = new QVBoxLayout();
    // The stretch between the two labels pushes them to the upper and lower end of the vertical
    // slider.
    labels->addWidget(new BodyMediumText(tr("Max price")));
    labels->addStretch(1);
    labels->addWidget(new BodyMediumText(tr("Min price")));
    boxRow->addLayout(labels);
    // The slider gets the shared range object, and its callback writes the new values into that
    // same object. That is why priceRange() follows the slider and why the choice is still there
    // when the user comes back to this category.
    auto *slider = new ZKRangeSlider({.min = 0,
                                      .max = 5000,
                                      .range = _priceRange,
                                      .onChanged = [this](const ZKSliderRange &range) { *_priceRange = range; },
                                      .trackWidth = 2,
                                      .interval = 500,
                                      .step = 0,
                                      .type = SliderType::vertical,
                                      .activeColor = ZKPalette::black,
                                      .inactiveColor = ZKPalette::grey});
    boxRow->addWidget(slider, 1);
    layout->addWidget(box);

    layout->addWidget(checkboxColumn(
        {tr("Under $2000"), tr("$2000 - $3000"), tr("$3000 - $4000"), tr("$4000 - $5000"), tr("Above $5000")},
        tr("Suggested prices")));
    layout->addStretch(1);
    return panel;
}

// Makes one row of fixed height per title, with the boxes unticked at each build. Without a
// heading, neither its text nor the gap below it is added. The column brings a margin of 16 of its
// own, so inside the price panel, which has 16 too, the rows start 16 further in than the slider.
QWidget *FilterScreen::checkboxColumn(const QStringList &titles, const QString &heading)
{
    auto *panel = new QWidget();
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(0);
    if (!heading.isEmpty()) {
        layout->addWidget(new BodyLargeText(heading, {.weight = 700}));
        layout->addSpacing(8);
    }
    for (const QString &title : titles) {
        auto *row = new ZKBox();
        row->setFill(ZKPalette::white);
        row->setFixedHeight(checkboxRowHeight);
        auto *inner = new QHBoxLayout(row);
        inner->setContentsMargins(0, 0, 0, 0);
        // A tick only changes the box itself: no list is filtered.
        inner->addWidget(new ZKCheckboxWithTitle2(title, false, [row](bool) { row->update(); }));
        layout->addWidget(row);
    }
    layout->addStretch(1);
    return panel;
}

QWidget *FilterScreen::mealsTypeFilter()
{
    return checkboxColumn(_mealOptions);
}

QWidget *FilterScreen::bedsTypeFilter()
{
    return checkboxColumn(_bedOptions);
}

QWidget *FilterScreen::freeCancellationTypeFilter()
{
    return checkboxColumn(_cancellationOptions);
}

// The callback is empty, so the screen does not learn the count, and coming back to this category
// starts with a new stepper.
QWidget *FilterScreen::numberOfBedsTypeFilter()
{
    auto *panel = new QWidget();
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(new BodyLargeText(tr("Number of beds"), {.weight = 700}));
    layout->addSpacing(8);
    layout->addWidget(new ZKNumericStepper6(1, 20, 10, 1, 999, 1, [](int) {}), 0, Qt::AlignLeft);
    layout->addStretch(1);
    return panel;
}
