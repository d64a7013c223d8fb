#include "app/zeph_kit_core/components/calendar/zk_calender.h"

#include "app/zeph_kit_core/components/calendar/calendar_choice_grid.h"
#include "app/zeph_kit_core/components/calendar/date_button.h"
#include "app/zeph_kit_core/components/material_glyph.h"
#include "app/zeph_kit_core/components/paging/curves.h"
#include "app/zeph_kit_core/components/paging/zk_page_view.h"
#include "app/zeph_kit_core/extensions/date_extension.h"
#include "app/zeph_kit_core/theme/kit_fonts.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kGap = 20;
constexpr int kBoxHeight = 250;
constexpr int kStripHeight = 60;
constexpr int kCellHeight = 50;
constexpr int kPageTurnMs = 300;

QToolButton *glyphButton(char32_t glyph, const QString &name, const QString &words, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setToolTip(words);
    button->setFont(ZKFonts::icon(ZKFonts::IconStyle::filled, 24));
    button->setText(QString::fromUcs4(&glyph, 1));
    button->setAutoRaise(true);
    button->setFixedSize(48, 48);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; color: rgba(0,0,0,0.87); }"));
    return button;
}

void fill(QWidget *widget, const QColor &color)
{
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
}

} // namespace

ZKCalender::ZKCalender(QDateTime initialDate, QDateTime firstDate, QDateTime lastDate, DateCallback onDateSelected,
                       DatesCallback onMultipleDatesSelected, RangeCallback onRangeSelected, ZKCalenderConfig config,
                       QWidget *parent)
    : QWidget(parent), _initialDate(std::move(initialDate)), _firstDate(std::move(firstDate)),
      _lastDate(std::move(lastDate)), _onDateSelected(std::move(onDateSelected)),
      _onMultipleDatesSelected(std::move(onMultipleDatesSelected)), _onRangeSelected(std::move(onRangeSelected)),
      _config(std::move(config))
{
    const QDate initial = _initialDate.date();
    const QDate first = _firstDate.date();
    _selection.selectedDate = _initialDate;
    const int months = calendar::monthsBetween(first, initial);
    // An initial date before the first date's month has no page of its own:
    // the pages start at the first date's month, and so does the view.
    _initialPage = std::max(0, months);
    _currentMonth = months < 0 ? calendar::monthForPage(first, 0) : QDate(initial.year(), initial.month(), 1);
    selectedYear_ = initial.year();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(0);
    _back = glyphButton(MaterialGlyph::chevronLeft, QStringLiteral("calendarBack"), tr("Previous month"), this);
    _forward = glyphButton(MaterialGlyph::chevronRight, QStringLiteral("calendarForward"), tr("Next month"), this);
    _yearsButton = glyphButton(MaterialGlyph::calendarMonth, QStringLiteral("calendarYears"), tr("Choose year"), this);
    _title = new QLabel(this);
    _title->setObjectName(QStringLiteral("calendarTitle"));
    _title->setTextFormat(Qt::PlainText);
    _title->setFont(_config.headerTextStyle.font());
    QPalette titlePalette = _title->palette();
    titlePalette.setColor(QPalette::WindowText, _config.headerTextStyle.color);
    _title->setPalette(titlePalette);
    header->addWidget(_back);
    header->addStretch(1);
    header->addWidget(_title);
    header->addWidget(_yearsButton);
    header->addStretch(1);
    header->addWidget(_forward);
    column->addLayout(header);
    column->addSpacing(kGap);

    _years = new CalendarChoiceGrid([this](int index) { onYearTapped(index); }, this);
    _years->setObjectName(QStringLiteral("calendarYearGrid"));
    QStringList years;
    for (int year = first.year(); year <= _lastDate.date().year(); ++year)
        years << QString::number(year);
    _years->setItems(years);
    _years->setFixedHeight(kBoxHeight);
    column->addWidget(_years);

    _months = new CalendarChoiceGrid([this](int index) { onMonthTapped(index); }, this);
    _months->setObjectName(QStringLiteral("calendarMonthGrid"));
    QStringList months12;
    for (int m = 1; m <= 12; ++m)
        months12 << DateTimeExtensions::monthName(calendar::utcMidnight(QDate(2000, m, 1)));
    _months->setItems(months12);
    _months->setFixedHeight(kBoxHeight);
    column->addWidget(_months);

    _weekdays = new QWidget(this);
    _weekdays->setObjectName(QStringLiteral("calendarWeekdays"));
    _weekdays->setFixedHeight(kStripHeight);
    fill(_weekdays, _config.weekdayStripColor);
    auto *strip = new QHBoxLayout(_weekdays);
    strip->setContentsMargins(0, 0, 0, 0);
    strip->addStretch(1);
    for (const char *day : {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"}) {
        auto *label = new QLabel(QString::fromLatin1(day), _weekdays);
        label->setFont(ZKFonts::text(14, 400));
        label->setTextFormat(Qt::PlainText);
        strip->addWidget(label);
        strip->addStretch(1);
    }
    column->addWidget(_weekdays);
    column->addSpacing(kGap);

    _pages = new ZKPageView([this](int, QWidget *parent) { return buildDayTable(parent); }, std::nullopt, _initialPage,
                            1.0, this);
    _pages->setObjectName(QStringLiteral("calendarPages"));
    _pages->setFixedHeight(kBoxHeight);
    fill(_pages, _config.pageColor);
    connect(_pages, &ZKPageView::pageChanged, this, [this](int index) { onPageChanged(index); });
    // Reached by Tab; a tap on a day leaves the focus where it was.
    _pages->setFocusPolicy(Qt::TabFocus);
    _pages->setAccessibleName(tr("Days"));
    _pages->installEventFilter(this);
    column->addWidget(_pages);

    connect(_back, &QToolButton::clicked, this, [this] { turnPage(-1); });
    connect(_forward, &QToolButton::clicked, this, [this] { turnPage(1); });
    connect(_yearsButton, &QToolButton::clicked, this, [this] { toggleYearsView(); });

    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    updateView();
}

int ZKCalender::pageIndex() const
{
    return _pages->page();
}

QString ZKCalender::title() const
{
    return _title->text();
}

QWidget *ZKCalender::buildDayTable(QWidget *parent)
{
    auto *table = new QWidget(parent);
    const QList<QDateTime> days = calendar::daysInMonth(_currentMonth);
    const int rows = static_cast<int>((days.size() + 6) / 7);
    // Six weeks of 50 would not fit the 250 of the pages; such a month gets
    // lower rows instead of a hidden last week.
    const int cellHeight = rows * kCellHeight > kBoxHeight ? kBoxHeight / rows : kCellHeight;
    auto *grid = new QGridLayout(table);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    for (int i = 0; i < days.size(); ++i) {
        auto *cell = new DateButton(
            days.at(i), _currentMonth, &_selection, [this](const QDateTime &day) { onDayTapped(day); }, &_config,
            &_shownCursor, table);
        cell->setFixedHeight(cellHeight);
        grid->addWidget(cell, i / 7, i % 7);
    }
    for (int c = 0; c < 7; ++c)
        grid->setColumnStretch(c, 1);
    grid->setRowStretch(rows, 1);
    return table;
}

bool ZKCalender::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _pages) {
        if (event->type() == QEvent::FocusIn)
            showCursor(true);
        else if (event->type() == QEvent::FocusOut)
            showCursor(false);
        else if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            if ((key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) && onDayKey(key->key()))
                return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool ZKCalender::onDayKey(int key)
{
    const QDate at = _cursor;
    switch (key) {
    case Qt::Key_Left:
        moveCursor(at.addDays(-1));
        return true;
    case Qt::Key_Right:
        moveCursor(at.addDays(1));
        return true;
    case Qt::Key_Up:
        moveCursor(at.addDays(-7));
        return true;
    case Qt::Key_Down:
        moveCursor(at.addDays(7));
        return true;
    case Qt::Key_Home:
        moveCursor(QDate(at.year(), at.month(), 1));
        return true;
    case Qt::Key_End:
        moveCursor(QDate(at.year(), at.month(), at.daysInMonth()));
        return true;
    case Qt::Key_PageUp:
        moveCursor(at.addMonths(-1));
        return true;
    case Qt::Key_PageDown:
        moveCursor(at.addMonths(1));
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        onDayTapped(calendar::utcMidnight(at));
        return true;
    default:
        return false;
    }
}

void ZKCalender::moveCursor(QDate to)
{
    to = std::clamp(to, _firstDate.date(), _lastDate.date());
    _cursor = to;
    _shownCursor = to;
    const QDate month(to.year(), to.month(), 1);
    if (month != _currentMonth) {
        _pages->jumpToPage(calendar::monthsBetween(_firstDate.date(), month));
        _currentMonth = month;
        _pages->rebuildPages();
        updateView();
    }
    repaintDays();
}

void ZKCalender::showCursor(bool shown)
{
    if (shown) {
        // The ring starts on the day last ringed, else the chosen day,
        // else the 1st, whichever lies in the shown month.
        const auto inMonth = [this](QDate d) {
            return d.isValid() && d.year() == _currentMonth.year() && d.month() == _currentMonth.month();
        };
        if (!inMonth(_cursor))
            _cursor = _selection.selectedDate.isValid() && inMonth(_selection.selectedDate.toUTC().date())
                          ? _selection.selectedDate.toUTC().date()
                          : std::clamp(_currentMonth, _firstDate.date(), _lastDate.date());
    }
    _shownCursor = shown ? _cursor : QDate();
    repaintDays();
}

void ZKCalender::repaintDays()
{
    for (int i = _pages->page() - 1; i <= _pages->page() + 1; ++i) {
        if (QWidget *page = _pages->pageWidget(i)) {
            for (QWidget *cell : page->findChildren<DateButton *>())
                cell->update();
        }
    }
}

void ZKCalender::onDayTapped(const QDateTime &day)
{
    const calendar::Report report = _selection.tap(_config.selectionType, day);
    repaintDays();
    update();
    switch (report.kind) {
    case calendar::Report::Kind::date:
        if (_onDateSelected)
            _onDateSelected(report.date);
        break;
    case calendar::Report::Kind::dates:
        if (_onMultipleDatesSelected)
            _onMultipleDatesSelected(report.dates);
        break;
    case calendar::Report::Kind::range:
        if (_onRangeSelected)
            _onRangeSelected(report.date, report.end);
        break;
    case calendar::Report::Kind::none:
        break;
    }
}

void ZKCalender::onPageChanged(int index)
{
    _currentMonth = calendar::monthForPage(_firstDate.date(), index);
    // Pages turned by the arrows above or a swipe take the ring along.
    if (_shownCursor.isValid() && QDate(_cursor.year(), _cursor.month(), 1) != _currentMonth) {
        _cursor = std::clamp(_currentMonth, _firstDate.date(), _lastDate.date());
        _shownCursor = _cursor;
    }
    updateTitle();
    _pages->rebuildPages();
}

void ZKCalender::turnPage(int delta)
{
    if (_showYears || _showMonths)
        return;
    _pages->animateToPage(_pages->page() + delta, kPageTurnMs, zkcurves::ease());
}

void ZKCalender::toggleYearsView()
{
    _showYears = !_showYears;
    _showMonths = false;
    updateView();
}

void ZKCalender::onYearTapped(int index)
{
    selectedYear_ = _firstDate.date().year() + index;
    _showYears = false;
    _showMonths = true;
    updateView();
}

void ZKCalender::onMonthTapped(int index)
{
    const QDate chosen(selectedYear_, index + 1, 1);
    _showMonths = false;
    // The pages follow the chosen month, so that the arrows go on from it.
    _pages->jumpToPage(calendar::monthsBetween(_firstDate.date(), chosen));
    _currentMonth = chosen;
    _pages->rebuildPages();
    updateView();
}

void ZKCalender::updateTitle()
{
    _title->setText(DateTimeExtensions::monthName(calendar::utcMidnight(_currentMonth)) + QLatin1Char(' ') +
                    QString::number(_currentMonth.year()));
}

void ZKCalender::updateView()
{
    updateTitle();
    const bool days = !_showYears && !_showMonths;
    _years->setVisible(_showYears);
    _months->setVisible(_showMonths);
    _weekdays->setVisible(days);
    _pages->setVisible(days);
    _years->setHighlighted(static_cast<int>(_years->items().indexOf(QString::number(selectedYear_))));
    _months->setHighlighted(_currentMonth.month() - 1);
}
