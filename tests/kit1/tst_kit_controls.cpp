/*
 * Taps, drags and scrolls the kit's stepper, checkboxes, loader, segment bar and tab bar, then
 * compares what they report to their callbacks, the state they expose and the pixels they draw.
 * Each test makes its own widgets and shares nothing with the next. Time needs care: the loader's
 * sequence is checked against a clock the test sets by hand, and the segment bar learns its cell
 * width one event loop turn after it is shown, so tests that use cells wait for that first.
 */
#include "app/zeph_kit_core/components/checkbox/checkbox2.h"
#include "app/zeph_kit_core/components/checkbox/checkbox_with_title2.h"
#include "app/zeph_kit_core/components/custom_texts.h"
#include "app/zeph_kit_core/components/loader/loader1.h"
#include "app/zeph_kit_core/components/segment_bar/segment_bar.h"
#include "app/zeph_kit_core/components/stepper/numeric_stepper6.h"
#include "app/zeph_kit_core/components/tab_bar/tab_bar.h"
#include "app/zeph_kit_core/extensions/widget_extension/decoration_extension.h"
#include "app/zeph_kit_core/extensions/widget_extension/gesture_extension.h"
#include "tests/kit1/kit_test_util.h"
#include "tests/support/test_main.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include <memory>

class TestKitControls final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void stepperBounds()
    {
        QList<int> reports;
        // The count starts at the first argument, here 1; the last three numbers are the lowest
        // count, the highest and the step.
        ZKNumericStepper6 stepper(1, 15, 5, 1, 999, 1, [&reports](int v) { reports << v; });
        stepper.show();
        QCOMPARE(stepper.height(), 35);
        QCOMPARE(stepper.countLabel()->text(), QStringLiteral("1"));
        // At the lowest count a tap changes nothing and, just as important, reports nothing.
        kittest::tap(stepper.minusButton());
        QCOMPARE(stepper.count(), 1);
        QVERIFY(reports.isEmpty());
        kittest::tap(stepper.plusButton());
        QCOMPARE(stepper.count(), 2);
        QCOMPARE(reports, QList<int>{2});
        QCOMPARE(stepper.countLabel()->text(), QStringLiteral("2"));

        QList<int> high;
        ZKNumericStepper6 top(999, 15, 5, 1, 999, 1, [&high](int v) { high << v; });
        kittest::tap(top.plusButton());
        QCOMPARE(top.count(), 999);
        QVERIFY(high.isEmpty());
        kittest::tap(top.minusButton());
        QCOMPARE(high, QList<int>{998});
    }

    void stepperLargeStepStopsAtBound()
    {
        QList<int> reports;
        ZKNumericStepper6 stepper(8, 15, 5, 1, 10, 5, [&reports](int v) { reports << v; });
        // 8 + 5 would be 13, so the count stops at 10 and 10 is reported; the second tap finds it
        // there and reports nothing.
        kittest::tap(stepper.plusButton());
        kittest::tap(stepper.plusButton());
        QCOMPARE(reports, QList<int>{10});
        // Down from 10 goes to 5, then to 1 because 0 is below the lowest count, and the third tap
        // is silent.
        kittest::tap(stepper.minusButton());
        kittest::tap(stepper.minusButton());
        kittest::tap(stepper.minusButton());
        QCOMPARE(reports, (QList<int>{10, 5, 1}));
    }

    void checkbox()
    {
        QList<bool> reports;
        ZKCheckbox2 box(false, [&reports](bool v) { reports << v; });
        box.show();
        QCOMPARE(box.frame()->borderColor(), ZKPalette::darkBorder);
        QImage image = kittest::grab(&box, QStringLiteral("checkbox-off"));
        QCOMPARE(kittest::countNear(image, ZKPalette::accent, 40), 0);
        kittest::tap(&box);
        QCOMPARE(reports, QList<bool>{true});
        QVERIFY(box.value());
        QCOMPARE(box.frame()->borderColor(), ZKPalette::accent);
        // The border is accent now as well, so the mark's pixels are counted in a square that
        // starts 3 in from the corner.
        image = kittest::grab(&box, QStringLiteral("checkbox-on"));
        // The check mark is drawn in the accent colour.
        QVERIFY(kittest::countNear(image, ZKPalette::accent, 40, QRect(3, 3, 16, 16)) > 5);
    }

    void checkboxWithTitle_data()
    {
        QTest::addColumn<bool>("onTitle");
        QTest::newRow("tap on the box") << false;
        QTest::newRow("tap on the title") << true;
    }
    void checkboxWithTitle()
    {
        QFETCH(bool, onTitle);
        QList<bool> reports;
        ZKCheckboxWithTitle2 row(QStringLiteral("Free breakfast"), std::nullopt, [&reports](bool v) { reports << v; });
        row.resize(250, 30);
        row.show();
        QVERIFY(!row.isSelected());
        QCOMPARE(row.titleText()->weight(), 400);
        QCOMPARE(row.titleText()->color(), ZKPalette::darkText);
        // Box and title are both ways to switch the row, and the row, its inner checkbox and the
        // title's look have to change together.
        QWidget *target = onTitle ? static_cast<QWidget *>(row.titleTarget()) : row.checkbox();
        kittest::tap(target);
        QCOMPARE(reports, QList<bool>{true});
        QVERIFY(row.isSelected());
        QVERIFY(row.checkbox()->value());
        QCOMPARE(row.titleText()->weight(), 700);
        QCOMPARE(row.titleText()->color(), ZKPalette::accent);
        kittest::tap(target);
        QCOMPARE(reports, (QList<bool>{true, false}));
        QVERIFY(!row.checkbox()->value());
        QCOMPARE(row.titleText()->weight(), 400);
    }

    void loaderSequence_data()
    {
        QTest::addColumn<qint64>("at");
        QTest::addColumn<int>("position");
        // Position 0 lasts 200 ms, position 1 lasts 400 and position 2 lasts 200, then the cycle
        // of 800 repeats. The rows sit on both sides of each change; 2399 is two cycles and 799,
        // so position 2.
        QTest::newRow("0") << qint64(0) << 0;
        QTest::newRow("199") << qint64(199) << 0;
        QTest::newRow("200") << qint64(200) << 1;
        QTest::newRow("599") << qint64(599) << 1;
        QTest::newRow("600") << qint64(600) << 2;
        QTest::newRow("799") << qint64(799) << 2;
        QTest::newRow("800 again") << qint64(800) << 0;
        QTest::newRow("1000") << qint64(1000) << 1;
        QTest::newRow("2399") << qint64(2399) << 2;
    }
    void loaderSequence()
    {
        QFETCH(qint64, at);
        QFETCH(int, position);
        // The loader reads this variable through the lambda. The source is set while it is 0, then
        // the value is moved on, so no real time has to pass.
        qint64 now = 0;
        ZKLoader1 loader;
        loader.setTimeSource([&now] { return now; });
        now = at;
        QCOMPARE(loader.position(), position);
        const QColor black = ZKPalette::black;
        const QColor trail = ZKPalette::black54;
        const QColor grey = ZKPalette::grey;
        // One row per position: the dot at the position is black, the one before it, counted
        // round, has the trail colour, and the next is grey. At position 0 the one before is dot
        // 2.
        const QList<QList<QColor>> expected = {{black, grey, trail}, {trail, black, grey}, {grey, trail, black}};
        for (int i = 0; i < 3; ++i)
            QCOMPARE(loader.dotColor(i), expected[position][i]);
        // And what is drawn: the centres of the three dots.
        loader.resize(loader.sizeHint());
        // Three dots of 10 with two gaps of 8 make 46, which puts the centres at 5, 23 and 41.
        QCOMPARE(loader.size(), QSize(46, 10));
        const QImage image = kittest::grab(&loader, QStringLiteral("loader-%1").arg(position));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(image.pixelColor(5 + 18 * i, 5), expected[position][i]);
    }

    void loaderRunsWhileShown()
    {
        ZKLoader1 loader(10, 8, Qt::black, Qt::gray, Qt::lightGray, std::chrono::milliseconds(90));
        QVERIFY(!loader.isRunning());
        loader.show();
        QVERIFY(loader.isRunning());
        QSet<int> seen;
        // Each poll notes the current position and then tests the set, which ignores repeats; it
        // holds 3 once every position has been seen.
        QTRY_VERIFY_WITH_TIMEOUT((seen.insert(loader.position()), seen.size() == 3), 2000);
        loader.hide();
        QVERIFY(!loader.isRunning());
    }

    void segmentHeights_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("height");
        QTest::newRow("first") << 0 << 100;
        QTest::newRow("second") << 1 << 40;
        QTest::newRow("third") << 2 << 40;
        QTest::newRow("fourth") << 3 << 110;
        QTest::newRow("fifth") << 4 << 110;
        QTest::newRow("sixth") << 5 << 40;
    }
    void segmentHeights()
    {
        QFETCH(int, type);
        QFETCH(int, height);
        // The table's number is cast to the enum, so the rows depend on the order of its values.
        ZKSegmentBar bar([](const GenericItem &) {}, {{QStringLiteral("All")}}, SegmentType(type));
        QCOMPARE(bar.barHeight(), height);
        QCOMPARE(bar.height(), height);
    }

    void segmentCellsAndTaps()
    {
        QList<QString> reports;
        QWidget screen;
        screen.resize(390, 844);
        auto *layout = new QVBoxLayout(&screen);
        auto *bar = new ZKSegmentBar([&reports](const GenericItem &item) { reports << item.title; },
                                     {{QStringLiteral("All")}, {QStringLiteral("Positive")}, {QStringLiteral("All")}},
                                     SegmentType::segmentType2);
        layout->addWidget(bar);
        layout->addStretch();
        // Before the first show the width is 0; afterwards the screen's 390 over three cells gives
        // 130 each.
        QCOMPARE(bar->cellWidth(), 0.0);
        screen.show();
        // The screen's width arrives one turn after the bar first shows.
        QTRY_COMPARE(bar->cellWidth(), 130.0);
        QCOMPARE(bar->cellRect(2), QRectF(260, 0, 130, 40));
        // Equal titles both count as chosen.
        QVERIFY(bar->isSelected(0));
        QVERIFY(!bar->isSelected(1));
        QVERIFY(bar->isSelected(2));
        const QImage image = kittest::grab(bar->strip(), QStringLiteral("segment-bar"));
        // The line takes the last two rows of the 40, 260 pixels under cell 0, of which more than
        // 100 must be accent. Cell 1 has none.
        QVERIFY(kittest::countNear(image, ZKPalette::accent, 20, QRect(0, 38, 130, 2)) > 100);
        QCOMPARE(kittest::countNear(image, ZKPalette::accent, 20, QRect(130, 38, 130, 2)), 0);

        kittest::tap(bar->strip(), QPoint(195, 20));
        QCOMPARE(reports, QList<QString>{QStringLiteral("Positive")});
        QVERIFY(bar->isSelected(1));
        QVERIFY(!bar->isSelected(0));
        // A tap on the cell already chosen is reported again rather than swallowed.
        kittest::tap(bar->strip(), QPoint(195, 20));
        QCOMPARE(reports.size(), 2);
    }

    // Inside a padded page the row of cells (the screen's width) is wider than
    // the bar: the bar shows its row as drawn, titles and lines uncovered by
    // any scroll bar, and a drag scrolls it without choosing a cell.
    void segmentBarInAPaddedPage_data()
    {
        QTest::addColumn<int>("type");
        QTest::newRow("40 high") << int(SegmentType::segmentType2);
        QTest::newRow("100 high") << int(SegmentType::segmentType1);
    }
    void segmentBarInAPaddedPage()
    {
        QFETCH(int, type);
        QList<QString> reports;
        kittest::Page page;
        auto *bar = new ZKSegmentBar(
            [&reports](const GenericItem &item) { reports << item.title; },
            {{QStringLiteral("All")}, {QStringLiteral("Positive")}, {QStringLiteral("Negative")}}, SegmentType(type));
        page.add(bar);
        page.show();
        // Cells share the window's 1280, not the bar's 1248, which is why the row overhangs the
        // bar by 32.
        QTRY_COMPARE_WITH_TIMEOUT(bar->cellWidth(), 1280 / 3.0, 2000);
        QCOMPARE(bar->width(), 1280 - 2 * kittest::Page::padding);

        // What the row itself draws, from its left edge onwards.
        const auto row = [bar] {
            // The reference for the comparisons below. It is filled white like the page, or pixels
            // the strip leaves clear would differ.
            QImage image(bar->strip()->size(), QImage::Format_ARGB32);
            image.fill(Qt::white);
            bar->strip()->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            return image;
        };
        const QRect area(bar->mapTo(page.widget(), QPoint(0, 0)), bar->size());
        QImage shot = page.grab(QStringLiteral("segment-bar-in-page"));
        QCOMPARE(kittest::countDiffering(shot.copy(area), row().copy(QRect(QPoint(0, 0), area.size()))), 0);
        // The chosen cell's line runs along the bar's foot in the accent colour.
        const QRect line(area.left(), area.bottom() - 1, int(bar->cellWidth()) - 2, 2);
        // The line is 426 - 2 = 424 wide over two rows, 848 pixels, of which more than 763 must be
        // accent.
        QVERIFY(kittest::countNear(shot, ZKPalette::accent, 20, line) > line.width() * 2 * 9 / 10);

        // A drag to the left brings the row's right end into the bar.
        kittest::drag(bar, QPoint(600, bar->height() / 2), QPoint(400, bar->height() / 2));
        QVERIFY(reports.isEmpty());
        QVERIFY(bar->isSelected(0));
        // The row overhangs by 32, so the drag of 200 takes it to its end, and the bar then shows
        // the row from x = 32 on.
        const int hidden = 1280 - bar->width();
        shot = page.grab(QStringLiteral("segment-bar-dragged"));
        QCOMPARE(kittest::countDiffering(shot.copy(area), row().copy(QRect(QPoint(hidden, 0), area.size()))), 0);
        // A tap still chooses.
        kittest::tap(bar->strip(), QPoint(hidden + 700, bar->height() / 2));
        // The tap was at x = 732 of the row, between 426.7 and 853.3, so it falls in the second
        // cell.
        QCOMPARE(reports, QList<QString>{QStringLiteral("Positive")});
    }

    // The wheel over a bar moves its row while the row can move that way,
    // and the page under it once the row is at its end, or at once when
    // the row fits.
    void segmentWheelReachesThePage_data()
    {
        QTest::addColumn<int>("barWidth");
        QTest::addColumn<QList<int>>("rowAfter"); // after each of: down, down, up, up
        QTest::addColumn<QList<int>>("pageAfter");
        // The first notch down moves the row its full 32 and leaves the page; the second finds the
        // row at its end and moves the page. Going up, the row runs back to 0 before the page
        // moves. Page values count notches.
        QTest::newRow("row wider than the bar") << 1280 - 32 << QList<int>{32, 32, 0, 0} << QList<int>{0, 1, 1, 0};
        QTest::newRow("row that fits") << 1280 << QList<int>{0, 0, 0, 0} << QList<int>{1, 2, 1, 0};
    }
    void segmentWheelReachesThePage()
    {
        QFETCH(int, barWidth);
        QFETCH(QList<int>, rowAfter);
        QFETCH(QList<int>, pageAfter);
        QScrollArea page;
        page.resize(1280, 720);
        auto *column = new QWidget();
        column->setFixedSize(1280, 3000);
        auto *bar =
            new ZKSegmentBar([](const GenericItem &) {},
                             {{QStringLiteral("All")}, {QStringLiteral("Positive")}, {QStringLiteral("Negative")}},
                             SegmentType::segmentType2, column);
        bar->setGeometry(0, 0, barWidth, bar->barHeight());
        page.setWidget(column);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QTRY_COMPARE(bar->cellWidth(), 1280 / 3.0);
        QScrollBar *row = bar->horizontalScrollBar();
        QScrollBar *down = page.verticalScrollBar();
        // How far a notch moves the page depends on settings, so it is measured, at a point below
        // the bar, and the page is put back to 0.
        const int pageStep = [&] {
            // One notch as the page itself takes it.
            QWheelEvent probe(QPointF(5, 600), page.mapToGlobal(QPoint(5, 600)), QPoint(), QPoint(0, -120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(page.viewport(), &probe);
            const int step = down->value();
            down->setValue(0);
            return step;
        }();
        // A step of 0 would let the page comparisons below pass without any scrolling.
        QVERIFY(pageStep > 0);
        const QList<int> notches{-120, -120, 120, 120};
        for (int i = 0; i < notches.size(); ++i) {
            const QPoint at = bar->viewport()->rect().center();
            QWheelEvent wheel(at, bar->viewport()->mapToGlobal(at), QPoint(), QPoint(0, notches[i]), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            // As from the window system: only such a wheel goes on to the
            // widgets under the one that leaves it.
            QSpontaneKeyEvent::setSpontaneous(&wheel);
            // notify() is called directly because sendEvent() would clear the spontaneous mark
            // again.
            QApplication::instance()->notify(bar->viewport(), &wheel);
            QCOMPARE(row->value(), std::min(rowAfter[i], row->maximum()));
            QCOMPARE(down->value(), pageAfter[i] * pageStep);
        }
    }

    void segmentWithoutItemsIsEmpty()
    {
        bool reported = false;
        QWidget screen;
        screen.resize(390, 200);
        auto *bar = new ZKSegmentBar([&reported](const GenericItem &) { reported = true; }, {},
                                     SegmentType::segmentType1, &screen);
        screen.show();
        // Gives the delayed width its turn, so the 0 checked next is the result for no items and
        // not just an early reading.
        QTest::qWait(1);
        QCOMPARE(bar->cellWidth(), 0.0);
        QVERIFY(!bar->selectedItem());
        QCOMPARE(bar->cellRect(0), QRectF());
        kittest::tap(bar->strip(), QPoint(10, 10));
        // Neither a tap nor a direct call may choose cell 0, which does not exist here.
        bar->select(0);
        QVERIFY(!reported);
    }

    void tabBarTakesFocus()
    {
        QWidget page;
        auto *layout = new QVBoxLayout(&page);
        ZKTabController controller(3);
        auto *tabs = new ZKTabBar(
            &controller, {QStringLiteral("Upcoming"), QStringLiteral("Completed"), QStringLiteral("Cancelled")}, false,
            true);
        auto *field = new QLineEdit;
        layout->addWidget(tabs);
        layout->addWidget(field);
        page.resize(390, 300);
        page.show();
        // A field can hold the keyboard focus only in the active window.
        QVERIFY(QTest::qWaitForWindowActive(&page));
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        // Created after the set-up, so it counts only changes that come with the tap.
        QSignalSpy changed(&controller, &ZKTabController::indexChanged);
        kittest::tap(tabs->bar(), tabs->bar()->tabRect(2).center().toPoint());
        QVERIFY(!field->hasFocus());
        QCOMPARE(controller.index(), 2);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(tabs->bar()->tabRect(1).width(), tabs->bar()->width() / 3.0);
        const QRectF indicator = tabs->bar()->indicatorRect();
        QCOMPARE(indicator.left(), tabs->bar()->tabRect(2).left() + 16);
        QCOMPARE(indicator.height(), 3.0);
        const QImage image = kittest::grab(tabs->bar(), QStringLiteral("tab-bar"));
        const QPoint mid(int(indicator.center().x()), int(indicator.top()));
        QCOMPARE(image.pixelColor(mid), ZKPalette::accent);
        // 4 into the tab lies before the indicator, which starts 16 in, so the bar is clear there.
        QCOMPARE(image.pixelColor(int(tabs->bar()->tabRect(2).left()) + 4, mid.y()).alpha(), 0);
    }
};

QUORVEL_TEST_MAIN(TestKitControls)
#include "tst_kit_controls.moc"
