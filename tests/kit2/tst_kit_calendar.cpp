/*
 * Checks the calendar in two layers: first its plain date arithmetic and selection rules, then the
 * whole widget driven by clicks, keys and drags. The widget tests build a calendar whose callbacks
 * write each report as a line of text into a Reports object, act on child widgets found by object
 * name, and read back the title, page, highlighted days and reports. Page turns are animated, so
 * those tests wait for a turn to settle before they look at the cells. Some tests also compare
 * grabbed pictures to catch changes that no callback reports.
 */
#include "app/zeph_kit_core/components/calendar/calendar_choice_grid.h"
#include "app/zeph_kit_core/components/calendar/calendar_logic.h"
#include "app/zeph_kit_core/components/calendar/date_button.h"
#include "app/zeph_kit_core/components/calendar/zk_calender.h"
#include "app/zeph_kit_core/components/paging/zk_page_view.h"
#include "app/zeph_kit_core/theme/kit_fonts.h"
#include "tests/kit1/kit_test_util.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_main.h"

#include <QLabel>
#include <QPainter>
#include <QToolButton>

#include <memory>

using namespace std::chrono_literals;

// Qt Test stores the values of a data table as meta-types. The enum is declared as one here,
// outside any namespace and ahead of the tables that have a column of it.
Q_DECLARE_METATYPE(CalendarSelectionType)

using calendar::utcMidnight;

namespace {

QDateTime utc(int y, int m, int d)
{
    // The calendar names a day by its midnight in UTC, so that equal days are equal QDateTime
    // values whatever the local zone.
    return utcMidnight(QDate(y, m, d));
}

// Everything a calendar reported, one text per callback call.
struct Reports {
    // The calendar's callbacks hold a reference to this object, so it has to outlive the calendar.
    // The tests declare it first, which makes it the last of the two to be destroyed. A line reads
    // "date 2026-12-09", "dates " with days joined by commas, or "range 2029-01-30/2029-02-03".
    QStringList lines;
    static QString day(const QDateTime &d) { return d.toUTC().date().toString(Qt::ISODate); }
};

// Gives back a calendar that is already sized and shown as a window of its own. Unless a test sets
// other limits, the months count from October 2010 as page 0, and the last date is 14 March 2030;
// the page numbers and year counts expected below rest on these two dates.
std::unique_ptr<ZKCalender> makeCalendar(QDateTime initial, CalendarSelectionType type, Reports &reports,
                                         QDateTime first = utc(2010, 10, 16), QDateTime last = utc(2030, 3, 14))
{
    ZKCalenderConfig config;
    config.selectionType = type;
    // All three callbacks are connected whatever the selection type. A report of the wrong kind
    // therefore lands in the same list and breaks the comparison instead of getting lost.
    auto cal = std::make_unique<ZKCalender>(
        std::move(initial), std::move(first), std::move(last),
        [&reports](const QDateTime &d) { reports.lines << QStringLiteral("date ") + Reports::day(d); },
        [&reports](const QList<QDateTime> &ds) {
            QStringList days;
            for (const QDateTime &d : ds)
                days << Reports::day(d);
            reports.lines << QStringLiteral("dates ") + days.join(QLatin1Char(','));
        },
        [&reports](const QDateTime &a, const QDateTime &b) {
            reports.lines << QStringLiteral("range ") + Reports::day(a) + QLatin1Char('/') + Reports::day(b);
        },
        config);
    cal->resize(420, 700);
    cal->show();
    return cal;
}

ZKPageView *pagesOf(ZKCalender &cal)
{
    return cal.findChild<ZKPageView *>(QStringLiteral("calendarPages"));
}

QList<DateButton *> cellsOf(ZKCalender &cal)
{
    // Looks at the current page only, because a day near a month's end can have a cell on two
    // pages. While a page turns, the current page may not be the one a test means, so callers wait
    // for the animation first. Without pages or a page widget the list is empty.
    ZKPageView *pages = pagesOf(cal);
    QWidget *page = pages ? pages->pageWidget(pages->page()) : nullptr;
    return page ? page->findChildren<DateButton *>() : QList<DateButton *>{};
}

DateButton *cellFor(ZKCalender &cal, const QDateTime &day)
{
    // Compares whole date-times, so the day must be passed as a UTC midnight. The result is null
    // when the current page doesn't show the day. Cells are looked up again after a page turn,
    // since the lookup goes by the page of the moment.
    for (DateButton *cell : cellsOf(cal)) {
        if (cell->date() == day)
            return cell;
    }
    return nullptr;
}

QStringList highlightedDays(ZKCalender &cal)
{
    // Days come in the order of the page's child widgets, grey days of the neighbouring months
    // included. The range test relies on that order when it compares five days in a row.
    QStringList days;
    for (DateButton *cell : cellsOf(cal)) {
        if (cell->isHighlighted())
            days << Reports::day(cell->date());
    }
    return days;
}

void click(QWidget *widget)
{
    // QVERIFY returns from this helper only, not from the test that called it. A missing widget is
    // recorded as a failure and never clicked, but the calling test carries on.
    QVERIFY(widget);
    QTest::mouseClick(widget, Qt::LeftButton);
}

// A calendar at the top of a page of the app's size, reporting into reports.
struct CalendarOnPage {
    kittest::Page page;
    ZKCalender *cal;
    CalendarOnPage(QDateTime initial, CalendarSelectionType type, Reports &reports)
    {
        // The calendar is first built as a window of its own, then its unique_ptr lets go and the
        // page takes the bare pointer. From here on cal->window() is the page's window, which is
        // why rectOf gives places within a grabbed page.
        cal = makeCalendar(std::move(initial), type, reports).release();
        page.add(cal);
        // Shown once on its own, it stays hidden in the page until told.
        cal->show();
        page.show();
    }
    [[nodiscard]] QRect rectOf(const QWidget *widget) const
    {
        return {widget->mapTo(cal->window(), QPoint(0, 0)), widget->size()};
    }
};

// The bounding box of the pixels of an area that are not the background.
QRect inkBox(const QImage &image, const QRect &area, QRgb background)
{
    // Starts from a null rectangle, which a union replaces with the first pixel found; an area
    // without ink gives a width of 0. A pixel must equal the background exactly to be passed over,
    // so the faintest smoothed edge counts as ink. QRect's bottom and right are the last row and
    // column inside it, hence the <= in both loops.
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixel(x, y) != background)
                box |= QRect(x, y, 1, 1);
    return box;
}

// A text drawn alone in a font, the width of its ink.
int inkWidthOf(const QString &text, const QFont &font)
{
    // The image is larger than the text's advance and height, so that strokes reaching past a
    // letter's own space are not cut off. Any colour other than the background would do for the
    // pen, because only the extent of the ink is measured. Painting ends before the pixels are
    // read.
    QImage image(QFontMetrics(font).horizontalAdvance(text) + 20, QFontMetrics(font).height() + 10,
                 QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(image.rect(), Qt::AlignCenter, text);
    painter.end();
    return inkBox(image, image.rect(), qRgb(255, 255, 255)).width();
}

} // namespace

// The slots go from logic to widget: those up to the selection scripts call the calendar functions
// and the Selection object directly and need no window, the later ones work on a calendar that is
// shown.
class TestKitCalendar final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pageForDate_data()
    {
        QTest::addColumn<QDate>("first");
        QTest::addColumn<QDate>("initial");
        QTest::addColumn<int>("page");
        // A page is the number of months since the month of the first date. For December 2026 that
        // is 16 years of 12 months plus 2, so 194. Days play no part: 1 October 2010 lies before
        // the first date of 16 October and is still on page 0. March 2009 would be page -19 and is
        // held at 0.
        QTest::newRow("hotel dashboard") << QDate(2010, 10, 16) << QDate(2026, 12, 14) << 194;
        QTest::newRow("same month") << QDate(2010, 10, 16) << QDate(2010, 10, 1) << 0;
        QTest::newRow("across a year end") << QDate(2025, 12, 31) << QDate(2026, 1, 1) << 1;
        QTest::newRow("whole years") << QDate(2020, 3, 1) << QDate(2023, 3, 30) << 36;
        QTest::newRow("before the first month is page 0") << QDate(2010, 10, 16) << QDate(2009, 3, 1) << 0;
    }
    void pageForDate()
    {
        QFETCH(QDate, first);
        QFETCH(QDate, initial);
        QFETCH(int, page);
        QCOMPARE(calendar::initialPageIndex(first, initial), page);
        // The way back from page to month holds only where nothing was held at 0: for March 2009
        // page 0 leads to October 2010. The month comes back as its first day, whatever day went
        // in.
        if (page > 0)
            QCOMPARE(calendar::monthForPage(first, page), QDate(initial.year(), initial.month(), 1));
    }

    void monthForPageCarriesYears()
    {
        QCOMPARE(calendar::monthForPage(QDate(2010, 10, 16), 0), QDate(2010, 10, 1));
        QCOMPARE(calendar::monthForPage(QDate(2010, 10, 16), 3), QDate(2011, 1, 1));
        QCOMPARE(calendar::monthForPage(QDate(2010, 10, 16), 195), QDate(2027, 1, 1));
        // 1000 months are 83 years and 4 months, which leads from October 2010 to February 2094.
        // The function knows of no last page.
        QCOMPARE(calendar::monthForPage(QDate(2010, 10, 16), 1000), QDate(2094, 2, 1));
    }

    void rowsPerMonth_data()
    {
        QTest::addColumn<QDate>("month");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QDate>("firstShown");
        QTest::addColumn<QDate>("lastShown");
        QTest::newRow("Feb 2027, Monday to Sunday")
            << QDate(2027, 2, 1) << 4 << QDate(2027, 2, 1) << QDate(2027, 2, 28);
        // August 2026 begins on a Saturday, so five days of July fill the first week. With the 31
        // days of August and six of September that makes 42 cells, or 6 rows.
        QTest::newRow("Aug 2026, Saturday to Monday")
            << QDate(2026, 8, 1) << 6 << QDate(2026, 7, 27) << QDate(2026, 9, 6);
        QTest::newRow("Feb 2026, Sunday to Saturday")
            << QDate(2026, 2, 1) << 5 << QDate(2026, 1, 26) << QDate(2026, 3, 1);
        QTest::newRow("Feb 2028, leap year") << QDate(2028, 2, 1) << 5 << QDate(2028, 1, 31) << QDate(2028, 3, 5);
        // The local zone of this test changes its clock in these two months.
        QTest::newRow("Mar 2026, clocks forward") << QDate(2026, 3, 1) << 6 << QDate(2026, 2, 23) << QDate(2026, 4, 5);
        QTest::newRow("Nov 2026, clocks back") << QDate(2026, 11, 1) << 6 << QDate(2026, 10, 26) << QDate(2026, 12, 6);
        // Given as 14 December and not as the first: any day of a month stands for that month.
        QTest::newRow("Dec 2026") << QDate(2026, 12, 14) << 5 << QDate(2026, 11, 30) << QDate(2027, 1, 3);
    }
    void rowsPerMonth()
    {
        QFETCH(QDate, month);
        QFETCH(int, rows);
        QFETCH(QDate, firstShown);
        QFETCH(QDate, lastShown);
        const QList<QDateTime> days = calendar::daysInMonth(month);
        QCOMPARE(calendar::rowsInMonth(month), rows);
        QCOMPARE(days.size(), rows * 7);
        QCOMPARE(days.first(), utcMidnight(firstShown));
        QCOMPARE(days.last(), utcMidnight(lastShown));
        // Every entry is a UTC midnight, one calendar day after the one before,
        // whatever the local zone does with its clock.
        for (qsizetype i = 0; i < days.size(); ++i) {
            QCOMPARE(days.at(i).timeSpec(), Qt::UTC);
            QCOMPARE(days.at(i).time(), QTime(0, 0));
            if (i > 0)
                QCOMPARE(days.at(i - 1).date().addDays(1), days.at(i).date());
        }
        QCOMPARE(days.first().date().dayOfWeek(), 1);
        QCOMPARE(days.last().date().dayOfWeek(), 7);
    }

    void selectionScripts_data()
    {
        QTest::addColumn<CalendarSelectionType>("type");
        QTest::addColumn<QList<int>>("taps");
        QTest::addColumn<QStringList>("reports");
        QTest::addColumn<QList<int>>("highlighted");
        using T = CalendarSelectionType;
        const QString none;
        // In a range the 10th becomes the start, the earlier 5th replaces it, and the 12th closes
        // the range and reports it. The 20th then drops the finished range and is a start again,
        // so it alone stays lit. A tap that reports nothing stands as an empty text, which keeps
        // taps and reports in step.
        QTest::newRow("range: earlier day moves the start, later day ends it, next tap starts anew")
            << T::range << QList<int>{10, 5, 12, 20} << QStringList{none, none, "range 5/12", none} << QList<int>{20};
        QTest::newRow("range: complete range highlights its days")
            << T::range << QList<int>{5, 8} << QStringList{none, "range 5/8"} << QList<int>{5, 6, 7, 8};
        QTest::newRow("range: the start tapped again stays the start, no one-day range")
            << T::range << QList<int>{5, 5, 5} << QStringList{none, none, none} << QList<int>{5};
        // The second tap on a chosen day takes it out. The list is still reported when it has
        // become empty, as "dates " with nothing after it.
        QTest::newRow("multi: a day twice reports it, then the list without it")
            << T::multi << QList<int>{7, 7} << QStringList{"dates 7", "dates "} << QList<int>{};
        // The list goes 9, then 9 and 3, then 3 once the 9 is taken out, then 3 and 1. The
        // highlighted days are expected in rising order all the same, because the test collects
        // them by walking from day 1 to 31.
        QTest::newRow("multi: the list keeps the order of choice")
            << T::multi << QList<int>{9, 3, 9, 1} << QStringList{"dates 9", "dates 9,3", "dates 3", "dates 3,1"}
            << QList<int>{1, 3};
        QTest::newRow("single: each tap selects one day and reports it")
            << T::single << QList<int>{3, 9, 9} << QStringList{"date 3", "date 9", "date 9"} << QList<int>{9};
    }
    void selectionScripts()
    {
        QFETCH(CalendarSelectionType, type);
        QFETCH(QList<int>, taps);
        QFETCH(QStringList, reports);
        QFETCH(QList<int>, highlighted);
        calendar::Selection selection;
        // A time of day other than midnight highlights nothing.
        selection.selectedDate = QDateTime(QDate(2028, 5, 14), QTime(15, 30), Qt::UTC);
        QStringList got;
        for (int day : taps) {
            // Each tap is answered by a report that says whether and what to tell the outside. Its
            // kind decides which fields count: date for a single day, date and end for a range,
            // dates for a list. Tests of the widget see the same answers through the callbacks.
            const calendar::Report r = selection.tap(type, utc(2028, 5, day));
            switch (r.kind) {
            case calendar::Report::Kind::none:
                got << QString();
                break;
            case calendar::Report::Kind::date:
                got << QStringLiteral("date %1").arg(r.date.date().day());
                break;
            case calendar::Report::Kind::range:
                got << QStringLiteral("range %1/%2").arg(r.date.date().day()).arg(r.end.date().day());
                break;
            case calendar::Report::Kind::dates: {
                QStringList days;
                for (const QDateTime &d : r.dates)
                    days << QString::number(d.date().day());
                got << QStringLiteral("dates ") + days.join(QLatin1Char(','));
                break;
            }
            }
        }
        QCOMPARE(got, reports);
        QList<int> lit;
        // Goes through the whole month and not just the tapped days, so that a day lit by mistake
        // shows up. That includes the 14th, which is set above with a time of day.
        for (int day = 1; day <= 31; ++day) {
            if (selection.isHighlighted(utc(2028, 5, day)))
                lit << day;
        }
        QCOMPARE(lit, highlighted);
    }

    void arrowsPageMonths()
    {
        Reports reports;
        auto cal = makeCalendar(utc(2026, 12, 14), CalendarSelectionType::range, reports);
        QVERIFY(QTest::qWaitForWindowExposed(cal.get()));
        QCOMPARE(cal->title(), QStringLiteral("December 2026"));
        QCOMPARE(cal->pageIndex(), 194);
        click(cal->findChild<QToolButton *>(QStringLiteral("calendarForward")));
        QTRY_COMPARE(cal->title(), QStringLiteral("January 2027"));
        // The title can change while the page is still moving, so the end of the animation is
        // awaited as well before the page index and the cells are read.
        QTRY_VERIFY(!pagesOf(*cal)->isAnimating());
        QCOMPARE(cal->pageIndex(), 195);
        // 1 January 2027 is a Friday: four days of December and 31 of January fill five weeks
        // exactly, with the 31st as the last cell.
        QCOMPARE(cellsOf(*cal).size(), 35);
        QVERIFY(cellFor(*cal, utc(2027, 1, 31)));

        auto other = makeCalendar(utc(2026, 12, 14), CalendarSelectionType::range, reports);
        click(other->findChild<QToolButton *>(QStringLiteral("calendarBack")));
        QTRY_COMPARE(other->title(), QStringLiteral("November 2026"));
        // Both calendars report into the same object, so this one check shows that neither arrow
        // counts as choosing a day.
        QVERIFY(reports.lines.isEmpty());
    }

    // The days are one stop of the Tab chain; keys move the ring over them,
    // turning months as it leaves the shown one, within the first and last
    // dates, and Enter picks the ringed day.
    void keysMoveOverTheDays_data()
    {
        QTest::addColumn<QDate>("initial");
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QDate>("ringed");
        QTest::addColumn<QString>("title");
        using K = QList<int>;
        QTest::newRow("starts on the chosen day")
            << QDate(2026, 12, 14) << K{} << QDate(2026, 12, 14) << "December 2026";
        // From the 14th the ring goes to 13, 12, 19, 20 and back up to 13: a step sideways is one
        // day, a step up or down is a week.
        QTest::newRow("left, right, up, down")
            << QDate(2026, 12, 14) << K{Qt::Key_Left, Qt::Key_Left, Qt::Key_Down, Qt::Key_Right, Qt::Key_Up}
            << QDate(2026, 12, 13) << "December 2026";
        QTest::newRow("home and end") << QDate(2026, 12, 14) << K{Qt::Key_End} << QDate(2026, 12, 31)
                                      << "December 2026";
        QTest::newRow("home") << QDate(2026, 12, 14) << K{Qt::Key_Home} << QDate(2026, 12, 1) << "December 2026";
        QTest::newRow("right past the month's end turns the page")
            << QDate(2026, 12, 31) << K{Qt::Key_Right} << QDate(2027, 1, 1) << "January 2027";
        // February 2026 has no 31st, so a month's step lands on its last day, the 28th.
        QTest::newRow("page down and up by months")
            << QDate(2026, 1, 31) << K{Qt::Key_PageDown} << QDate(2026, 2, 28) << "February 2026";
        QTest::newRow("page up") << QDate(2026, 12, 14) << K{Qt::Key_PageUp, Qt::Key_PageUp} << QDate(2026, 10, 14)
                                 << "October 2026";
        // A step past the limit is cut short at the limit and not refused. The first Up from the
        // 20th would reach the 13th and stops at the 16th instead; the next Up and the Page Up
        // stay there.
        QTest::newRow("not before the first date") << QDate(2010, 10, 20) << K{Qt::Key_Up, Qt::Key_Up, Qt::Key_PageUp}
                                                   << QDate(2010, 10, 16) << "October 2010";
        QTest::newRow("not past the last date")
            << QDate(2030, 3, 10) << K{Qt::Key_End} << QDate(2030, 3, 14) << "March 2030";
    }
    void keysMoveOverTheDays()
    {
        QFETCH(QDate, initial);
        QFETCH(QList<int>, keys);
        QFETCH(QDate, ringed);
        QFETCH(QString, title);
        Reports reports;
        CalendarOnPage on(utcMidnight(initial), CalendarSelectionType::range, reports);
        ZKPageView *days = pagesOf(*on.cal);
        QVERIFY(days->focusPolicy() & Qt::TabFocus);
        // Keyboard focus reaches a widget only in the active window, so the test waits for that
        // before it sets the focus. The first picture is taken before that, so that the ring is
        // the difference between the two.
        on.page.widget()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(on.page.widget()));
        const QImage before = on.page.grab(QStringLiteral("calendar_keys_before"));
        days->setFocus(Qt::TabFocusReason);
        for (int key : keys)
            QTest::keyClick(days, Qt::Key(key));
        QCOMPARE(on.cal->keyboardDay(), ringed);
        QCOMPARE(on.cal->title(), title);
        DateButton *cell = cellFor(*on.cal, utcMidnight(ringed));
        QVERIFY(cell && cell->hasCursor());
        if (keys.isEmpty()) {
            // The ring is painted on the day, at 3:1 or more against white.
            const QImage after = on.page.grab(QStringLiteral("calendar_keys_ring"));
            QVERIFY(kittest::countDiffering(before, after, on.rectOf(cell), 16) > 40);
        }
        // Moving the ring is not choosing: up to here the keys have turned pages and moved the day
        // without a single report.
        QVERIFY(reports.lines.isEmpty());

        // Enter picks the day as a tap does; a range needs a second day.
        QTest::keyClick(days, Qt::Key_Return);
        QTest::keyClick(days, Qt::Key_Right);
        QTest::keyClick(days, Qt::Key_Space);
        // Return picks the ringed day, Right moves on and Space picks the next, which closes a
        // range. From 31 December the second day is 1 January, so that range also spans a page
        // turn. On the last date Right can't move, the same day is picked twice and no range comes
        // of it, hence the condition. The exact match with one line also shows that the initial
        // date doesn't count as a range's start.
        const QDate end = std::min(ringed.addDays(1), QDate(2030, 3, 14));
        if (end != ringed)
            QCOMPARE(reports.lines, QStringList{QStringLiteral("range ") + ringed.toString(Qt::ISODate) +
                                                QLatin1Char('/') + end.toString(Qt::ISODate)});

        // Focus leaving the days takes the ring away.
        days->clearFocus();
        // An invalid QDate stands for "no ring".
        QCOMPARE(on.cal->keyboardDay(), QDate());
    }

    void pageZeroIsTheFirstMonthAndPagingGoesOnPastTheLast()
    {
        Reports reports;
        auto cal =
            makeCalendar(utc(2030, 3, 1), CalendarSelectionType::single, reports, utc(2030, 2, 10), utc(2030, 3, 14));
        // The first date lies in February, so March is page 1 although only 19 days separate the
        // two dates.
        QCOMPARE(cal->pageIndex(), 1);
        click(cal->findChild<QToolButton *>(QStringLiteral("calendarBack")));
        QTRY_COMPARE(cal->title(), QStringLiteral("February 2030"));
        QTRY_VERIFY(!pagesOf(*cal)->isAnimating());
        click(cal->findChild<QToolButton *>(QStringLiteral("calendarBack")));
        // A click that should do nothing gives no signal to wait for. The test lets some time pass
        // instead, so that a wrong turn would have begun and would show in the page and title
        // below.
        testsupport::expectQuietFor(350ms);
        QCOMPARE(cal->pageIndex(), 0);
        QCOMPARE(cal->title(), QStringLiteral("February 2030"));
        click(cal->findChild<QToolButton *>(QStringLiteral("calendarForward")));
        QTRY_VERIFY(!pagesOf(*cal)->isAnimating());
        // The second click goes from March, the month of the last date, to April. Paging by arrow
        // isn't held back by the last date, unlike the keyboard ring.
        click(cal->findChild<QToolButton *>(QStringLiteral("calendarForward")));
        QTRY_COMPARE(cal->title(), QStringLiteral("April 2030"));
    }

    void negativeInitialPageShowsTheFirstMonth()
    {
        Reports reports;
        // March 2009 comes before the first date, so the calendar has to fall back to page 0 and
        // still work: the page has its full five weeks and a tap on it reports as usual.
        auto cal = makeCalendar(utc(2009, 3, 1), CalendarSelectionType::single, reports);
        QCOMPARE(cal->pageIndex(), 0);
        QCOMPARE(cal->title(), QStringLiteral("October 2010"));
        QCOMPARE(cellsOf(*cal).size(), 35);
        click(cellFor(*cal, utc(2010, 10, 20)));
        QCOMPARE(reports.lines, QStringList{"date 2010-10-20"});
    }

    void yearAndMonthGrids()
    {
        Reports reports;
        auto cal = makeCalendar(utc(2026, 12, 14), CalendarSelectionType::single, reports);
        QVERIFY(QTest::qWaitForWindowExposed(cal.get()));
        auto *years = cal->findChild<CalendarChoiceGrid *>(QStringLiteral("calendarYearGrid"));
        auto *months = cal->findChild<CalendarChoiceGrid *>(QStringLiteral("calendarMonthGrid"));
        QVERIFY(years && months);
        QVERIFY(!years->isVisible() && !months->isVisible());

        click(cal->findChild<QToolButton *>(QStringLiteral("calendarYears")));
        QVERIFY(cal->showsYears());
        QVERIFY(years->isVisible() && !pagesOf(*cal)->isVisible());
        // The years run from the first date's to the last date's, both included: 2010 to 2030
        // makes 21. Six rows for them means four years to a row.
        QCOMPARE(years->items().size(), 21);
        QCOMPARE(years->items().first(), QStringLiteral("2010"));
        QCOMPARE(years->items().last(), QStringLiteral("2030"));
        QCOMPARE(years->rowCount(), 6);
        QCOMPARE(years->items().at(years->highlighted()), QStringLiteral("2026"));

        // The arrows do nothing while a grid shows.
        click(cal->findChild<QToolButton *>(QStringLiteral("calendarForward")));
        QCOMPARE(cal->title(), QStringLiteral("December 2026"));

        // The rectangle is in the coordinates of the widget that cells() gives, so the clicks go
        // to that widget and not to the grid around it. It is kept and used again when the year
        // grid is opened a second time.
        const QRect cell2028 = years->cellRect(static_cast<int>(years->items().indexOf(QStringLiteral("2028"))));
        QTest::mouseClick(years->cells(), Qt::LeftButton, {}, cell2028.center());
        QVERIFY(!cal->showsYears() && cal->showsMonths());
        QCOMPARE(cal->selectedYear(), 2028);
        QCOMPARE(months->items().at(4), QStringLiteral("May"));
        // Months count from 0, so 11 is December: the month shown before stays marked while the
        // year changes. Index 4 is May for the same reason.
        QCOMPARE(months->highlighted(), 11);

        // The calendar button from the month grid opens the year grid.
        click(cal->findChild<QToolButton *>(QStringLiteral("calendarYears")));
        QVERIFY(cal->showsYears() && !cal->showsMonths());
        // Choosing a year always leads on to the months, and only the choice of a month brings the
        // day pages back. These switches are checked at once, without waiting, as they are not
        // expected to be animated.
        QTest::mouseClick(years->cells(), Qt::LeftButton, {}, cell2028.center());

        QTest::mouseClick(months->cells(), Qt::LeftButton, {}, months->cellRect(4).center());
        QVERIFY(!cal->showsYears() && !cal->showsMonths());
        QCOMPARE(cal->title(), QStringLiteral("May 2028"));
        QVERIFY(pagesOf(*cal)->isVisible());
        QVERIFY(cellFor(*cal, utc(2028, 5, 31)));
        QVERIFY(!cellFor(*cal, utc(2028, 5, 31))->isNotInCurrentMonth());
        // The arrows go on from the chosen month.
        click(cal->findChild<QToolButton *>(QStringLiteral("calendarForward")));
        QTRY_COMPARE(cal->title(), QStringLiteral("June 2028"));
        // Choosing a year and a month only moves the view; no day has been chosen.
        QVERIFY(reports.lines.isEmpty());
    }

    void rangeReachesIntoTheNextMonth()
    {
        Reports reports;
        // Like the hotel dashboard's "now", an initial date off midnight.
        auto cal = makeCalendar(QDateTime(QDate(2029, 1, 15), QTime(9, 41), Qt::LocalTime),
                                CalendarSelectionType::range, reports);
        QVERIFY(QTest::qWaitForWindowExposed(cal.get()));
        click(cellFor(*cal, utc(2029, 1, 30)));
        // A started range lights its first day only and reports nothing yet. The initial date of
        // 15 January isn't lit, since its time isn't a UTC midnight.
        QCOMPARE(highlightedDays(*cal), QStringList{"2029-01-30"});
        // The grey 3 February on January's page takes no tap.
        click(cellFor(*cal, utc(2029, 2, 3)));
        QVERIFY(reports.lines.isEmpty());
        QCOMPARE(highlightedDays(*cal), QStringList{"2029-01-30"});

        click(cal->findChild<QToolButton *>(QStringLiteral("calendarForward")));
        QTRY_COMPARE(cal->title(), QStringLiteral("February 2029"));
        QTRY_VERIFY(!pagesOf(*cal)->isAnimating());
        click(cellFor(*cal, utc(2029, 2, 3)));
        // The start chosen on January's page is still known after the turn to February, so one tap
        // there completes the range.
        QCOMPARE(reports.lines, QStringList{"range 2029-01-30/2029-02-03"});

        click(cal->findChild<QToolButton *>(QStringLiteral("calendarBack")));
        QTRY_COMPARE(cal->title(), QStringLiteral("January 2029"));
        QTRY_VERIFY(!pagesOf(*cal)->isAnimating());
        // January's page ends on Sunday 4 February. Its grey days from the 1st to the 3rd belong
        // to the range and are lit like the others; the 4th lies just outside and is not.
        QCOMPARE(highlightedDays(*cal),
                 (QStringList{"2029-01-30", "2029-01-31", "2029-02-01", "2029-02-02", "2029-02-03"}));
        DateButton *feb4 = cellFor(*cal, utc(2029, 2, 4));
        QVERIFY(feb4 && feb4->isNotInCurrentMonth() && !feb4->isHighlighted());
        click(feb4);
        click(cellFor(*cal, utc(2029, 2, 1)));
        // Had either grey day taken its tap, a new range would have begun at the first or closed
        // at the second. The single report from before shows that neither did, inside the range or
        // outside it.
        QCOMPARE(reports.lines.size(), 1);
    }

    void singleWithTimeOfDayHighlightsNothingUntilTapped()
    {
        Reports reports;
        auto cal = makeCalendar(QDateTime(QDate(2026, 12, 14), QTime(15, 30), Qt::UTC), CalendarSelectionType::single,
                                reports);
        QVERIFY(QTest::qWaitForWindowExposed(cal.get()));
        // A cell is lit when the chosen date equals its own UTC midnight, and 15:30 equals none. A
        // tap hands over the cell's midnight, so from then on the chosen day shows.
        QVERIFY(highlightedDays(*cal).isEmpty());
        click(cellFor(*cal, utc(2026, 12, 9)));
        QCOMPARE(reports.lines, QStringList{"date 2026-12-09"});
        QCOMPARE(highlightedDays(*cal), QStringList{"2026-12-09"});
        click(cellFor(*cal, utc(2026, 12, 24)));
        QCOMPARE(highlightedDays(*cal), QStringList{"2026-12-24"});
        QCOMPARE(reports.lines.size(), 2);
    }

    // A swipe across the day pages turns one page whether it starts on a day
    // of the month or on a grey day, and it is never a tap: the pages settle
    // exactly as a calendar opened on that month shows it, with nothing chosen.
    void swipeTurnsOnePageAndTapsNothing_data()
    {
        QTest::addColumn<CalendarSelectionType>("type");
        QTest::addColumn<QDateTime>("startDay");
        QTest::addColumn<bool>("forward");
        // December 2026 shows from Monday 30 November to Sunday 3 January.
        QTest::newRow("single, on a day, forward") << CalendarSelectionType::single << utc(2026, 12, 29) << true;
        QTest::newRow("single, on a grey day, forward") << CalendarSelectionType::single << utc(2027, 1, 2) << true;
        QTest::newRow("single, on a day, back") << CalendarSelectionType::single << utc(2026, 12, 9) << false;
        // 29 December is a grey day on January's page: a range started there would show.
        QTest::newRow("range, on a day, forward") << CalendarSelectionType::range << utc(2026, 12, 29) << true;
        QTest::newRow("range, on a grey day, back") << CalendarSelectionType::range << utc(2026, 11, 30) << false;
        // January's page starts on Monday 28 December, so the 31st is visible there as a grey day
        // and would be lit if the drag had chosen it.
        QTest::newRow("multi, on a day, forward") << CalendarSelectionType::multi << utc(2026, 12, 31) << true;
    }
    void swipeTurnsOnePageAndTapsNothing()
    {
        QFETCH(CalendarSelectionType, type);
        QFETCH(QDateTime, startDay);
        QFETCH(bool, forward);
        // Off midnight, so that no day starts highlighted.
        const QTime noon(12, 0);
        Reports reports;
        CalendarOnPage swiped(QDateTime(QDate(2026, 12, 14), noon, Qt::UTC), type, reports);
        ZKPageView *pages = pagesOf(*swiped.cal);
        DateButton *start = cellFor(*swiped.cal, startDay);
        QVERIFY(start);
        // The drag is sent to the page view and not to the cell, so its start is turned into the
        // view's coordinates. It runs for half the view's width, to the left for the next month
        // and to the right for the one before.
        const QPoint from = start->mapTo(pages, start->rect().center());
        const int distance = pages->width() / 2;
        kittest::drag(pages, from, from + QPoint(forward ? -distance : distance, 0));
        const int want = forward ? 195 : 193;
        // All three conditions are needed: the drag must have ended, the animation too, and the
        // position must be exactly the neighbouring page. Page 194 is December 2026, so the aim is
        // 195 or 193.
        QTRY_VERIFY2_WITH_TIMEOUT(!pages->isDragging() && !pages->isAnimating() && pages->position() == want,
                                  qPrintable(QStringLiteral("the pages settle on page %1 (at %2, dragging %3)")
                                                 .arg(want)
                                                 .arg(pages->position())
                                                 .arg(pages->isDragging())),
                                  3000);
        QVERIFY2(reports.lines.isEmpty(), qPrintable(reports.lines.join(QLatin1Char(';'))));

        Reports none;
        // A first tap in a range reports nothing, so the list of reports alone can't prove that
        // none was started. A fresh calendar opened on the month reached shows what the page looks
        // like with nothing chosen, and any lit day would make the pictures differ.
        CalendarOnPage opened(QDateTime(QDate(2026, 12, 14).addMonths(forward ? 1 : -1), noon, Qt::UTC), type, none);
        const QImage shot = swiped.page.grab(QStringLiteral("calendar-swiped"));
        const QImage expected = opened.page.grab(QStringLiteral("calendar-opened"));
        QCOMPARE(kittest::countDiffering(shot, expected), 0);
    }

    // The calendar's texts are the kit's: days, weekdays, title and grids in Lato.
    void textsAreInTheKitsFont()
    {
        QVERIFY2(ZKFonts::ensureLoaded(), qPrintable(ZKFonts::missingFiles().join(QStringLiteral(", "))));
        Reports reports;
        CalendarOnPage shown(utc(2026, 12, 9), CalendarSelectionType::single, reports);
        const QImage shot = shown.page.grab(QStringLiteral("calendar-fonts"));
        // makeCalendar changes only the selection type of its config, so a default one holds the
        // colours that are on screen.
        const ZKCalenderConfig config;

        // Day cells, pixel for pixel: a plain day, a grey day and the chosen one.
        struct Cell {
            QDateTime day;
            QColor fill;
            QColor text;
        };
        for (const Cell &c :
             {Cell{utc(2026, 12, 17), Qt::white, config.dayTextStyle.color},
              Cell{utc(2027, 1, 2), Qt::white, config.otherMonthTextStyle.color},
              Cell{utc(2026, 12, 9), config.selectedDecoration.color, config.selectedTextStyle.color}}) {
            DateButton *cell = cellFor(*shown.cal, c.day);
            QVERIFY(cell);
            // The expected cell is built from its fill, the day's number in the middle and the
            // font at 14 pixels and weight 400. 9 December is the initial date at UTC midnight, so
            // it is drawn as chosen; 2 January is a grey day on December's page.
            QImage want(cell->size(), QImage::Format_ARGB32);
            want.fill(c.fill);
            QPainter painter(&want);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setFont(ZKFonts::text(14, 400));
            painter.setPen(c.text);
            painter.drawText(want.rect(), Qt::AlignCenter, QString::number(c.day.date().day()));
            painter.end();
            const QImage got = shot.copy(shown.rectOf(cell));
            QVERIFY2(kittest::countDiffering(got, want, {}, 2) == 0, qPrintable(c.day.toString(Qt::ISODate)));
        }

        // The title and the weekday labels: the width of their ink is Lato's
        // (give or take the pixel that the text's place within a pixel makes).
        auto *title = shown.cal->findChild<QLabel *>(QStringLiteral("calendarTitle"));
        QVERIFY(title);
        const QRgb white = qRgb(255, 255, 255);
        // Another font would give the same words a clearly different width, which makes the width
        // of the ink a handy test of the family where the exact place of the text isn't known.
        const auto inkMatches = [](int drawn, int lato) { return std::abs(drawn - lato) <= 1; };
        QVERIFY(inkMatches(inkBox(shot, shown.rectOf(title), white).width(),
                           inkWidthOf(QStringLiteral("December 2026"), ZKFonts::text(20, 400))));
        for (QLabel *label :
             shown.cal->findChild<QWidget *>(QStringLiteral("calendarWeekdays"))->findChildren<QLabel *>())
            QVERIFY2(inkMatches(inkBox(shot, shown.rectOf(label), white).width(),
                                inkWidthOf(label->text(), ZKFonts::text(14, 400))),
                     qPrintable(label->text()));

        // The year grid's cells.
        click(shown.cal->findChild<QToolButton *>(QStringLiteral("calendarYears")));
        auto *years = shown.cal->findChild<CalendarChoiceGrid *>(QStringLiteral("calendarYearGrid"));
        const QImage grid = shown.page.grab(QStringLiteral("calendar-fonts-years"));
        // Years count from 2010, so index 1 is 2011, a cell away from the highlighted 2026 and
        // therefore on plain white. Eight pixels are taken off each side so that nothing drawn at
        // the cell's edge counts as ink.
        const QRect cell2011 = years->cellRect(1).adjusted(8, 8, -8, -8);
        const QRect inPage(years->cells()->mapTo(shown.cal->window(), cell2011.topLeft()), cell2011.size());
        QVERIFY(inkMatches(inkBox(grid, inPage, white).width(),
                           inkWidthOf(QStringLiteral("2011"), ZKFonts::text(14, 400))));
    }

    void sixWeekMonthShowsItsLastWeek()
    {
        Reports reports;
        auto cal = makeCalendar(utc(2026, 8, 10), CalendarSelectionType::single, reports);
        QVERIFY(QTest::qWaitForWindowExposed(cal.get()));
        // Five days of July come first, so 31 August is the 36th cell and the first of a sixth
        // row. Its lower right corner must lie within the page view: QTest hands a click straight
        // to the widget it is given, so the tap alone wouldn't show that the last row can be seen.
        DateButton *last = cellFor(*cal, utc(2026, 8, 31));
        QVERIFY(last);
        QVERIFY(pagesOf(*cal)->rect().contains(last->mapTo(pagesOf(*cal), last->rect().bottomRight())));
        click(last);
        QCOMPARE(reports.lines, QStringList{"date 2026-08-31"});
    }
};

// As the class with Q_OBJECT is defined in this .cpp file, its generated code is included last,
// after the full definition.
QUORVEL_TEST_MAIN(TestKitCalendar)
#include "tst_kit_calendar.moc"
