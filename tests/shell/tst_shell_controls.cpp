// The small shared controls: the gaps, the empty page, the round action
// button, and the bottom menu bar with its hints and position indicator.
#include "app/ui/components/bottomScrollHintBar.h"
#include "app/ui/components/spacing.h"
#include "app/widgets/action_button.h"
#include "app/widgets/emptyPage.h"
#include "app/zeph_kit_core/theme/kit_theme.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_main.h"

#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>

#include <cmath>

using namespace std::chrono_literals;

namespace {

// A row of n fixed boxes of a width each.
QList<QWidget *> boxes(int n, int width)
{
    // The boxes are created without a parent and this helper keeps no pointer to them, so
    // ownership goes along with the returned list.
    QList<QWidget *> row;
    for (int i = 0; i < n; ++i) {
        auto *box = new QWidget();
        box->setFixedSize(width, 40);
        row.append(box);
    }
    return row;
}

// Sends one mouse event straight to the widget. sendEvent() is synchronous, so the widget's
// handler has run when this returns. Nothing is hit-tested, so a position outside the widget, such
// as x = -500, still reaches it. The last argument is the button state after the event: a release
// passes Qt::NoButton, while a move keeps the default and so counts as a drag.
void press(QWidget *w, QPoint at, QEvent::Type type = QEvent::MouseButtonPress,
           Qt::MouseButtons buttons = Qt::LeftButton)
{
    QMouseEvent event(type, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

} // namespace

// The tests drive the controls through real mouse events and read the result from their accessors.
// Tests of the menu bar get it from bar(), which puts it in _window; the other tests keep their
// widgets on the stack.
class TestShellControls final : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> _window;

    // Returns a bar owned by _window: it is valid until cleanup() or the next call, which destroys
    // the former window with its bar. The bar works out its hints some time after this returns, so
    // a caller first waits for scrollable() or hintRebuilds() before it checks anything else.
    BottomScrollHintBar *bar(int count, int itemWidth, int barWidth)
    {
        _window = std::make_unique<QWidget>();
        auto *b = new BottomScrollHintBar(boxes(count, itemWidth), _window.get());
        b->setGeometry(0, 0, barWidth, BottomScrollHintBar::barHeight);
        _window->resize(barWidth, 200);
        // isVisible() is true only when all ancestors are shown too, so without this the checks on
        // shades and indicator would fail.
        _window->show();
        return b;
    }

private Q_SLOTS:
    // Qt Test calls this after each test function and each data row, so no bar outlives its test.
    void cleanup() { _window.reset(); }

    void gapsAndEmptyPage()
    {
        VerticalSpacing v;
        // With the maximum equal to the size hint, a layout cannot stretch the gap beyond 20
        // pixels.
        QCOMPARE(v.sizeHint().height(), 20);
        QCOMPARE(v.maximumHeight(), 20);
        HorizontalSpacing h(10);
        QCOMPARE(h.sizeHint().width(), 10);
        QCOMPARE(h.maximumWidth(), 10);
        HorizontalSpacing wide(20);
        QCOMPARE(wide.spacingWidth(), 20.0);
        EmptyPage empty;
        QCOMPARE(empty.sizeHint(), QSize(0, 0));
        QVERIFY(empty.children().isEmpty());
    }

    // Being checked swaps white and blue between the circle and its icon and leaves the title
    // grey. A fill colour outranks the checked state, so the last two rows expect the same
    // colours.
    void actionButtonColours_data()
    {
        QTest::addColumn<bool>("checked");
        QTest::addColumn<bool>("filled");
        QTest::addColumn<QColor>("button");
        QTest::addColumn<QColor>("ripple");
        QTest::addColumn<QColor>("icon");
        QTest::addColumn<QColor>("text");
        const QColor red = ZKPalette::red;
        QTest::newRow("plain") << false << false << ZKPalette::white << ZKPalette::blue << ZKPalette::blue
                               << ZKPalette::grey;
        QTest::newRow("checked") << true << false << ZKPalette::blue << ZKPalette::white << ZKPalette::white
                                 << ZKPalette::grey;
        QTest::newRow("filled") << false << true << red << red << ZKPalette::white << red;
        QTest::newRow("filled and checked") << true << true << red << red << ZKPalette::white << red;
    }
    void actionButtonColours()
    {
        QFETCH(bool, checked);
        QFETCH(bool, filled);
        QFETCH(QColor, button);
        QFETCH(QColor, ripple);
        QFETCH(QColor, icon);
        QFETCH(QColor, text);
        ActionButton::Options o;
        o.title = QStringLiteral("Mute");
        o.checked = checked;
        if (filled)
            o.fillColor = ZKPalette::red;
        ActionButton b(o);
        QCOMPARE(b.buttonColor(), button);
        QCOMPARE(b.rippleColor(), ripple);
        QCOMPARE(b.iconColor(), icon);
        QCOMPARE(b.textColor(), text);
        QVERIFY(b.titleBelow());
        QCOMPARE(b.titleBelow()->text(), QStringLiteral("Mute"));
        // These are lower bounds only: the circle may be larger, but not smaller than 88 x 36.
        QVERIFY(b.circle()->minimumWidth() >= 88);
        QVERIFY(b.circle()->minimumHeight() >= 36);
    }

    void numberButtonShowsDigitOverLetters()
    {
        ActionButton::Options o;
        o.title = QStringLiteral("2");
        o.subTitle = QStringLiteral("abc");
        o.number = true;
        ActionButton b(o);
        // The labels get their positions from the layout, which is applied on showing; the
        // comparison of their y values below depends on it.
        b.show();
        QVERIFY(b.numberTitle() && b.numberSubTitle());
        QCOMPARE(b.numberTitle()->text(), QStringLiteral("2"));
        QCOMPARE(b.numberSubTitle()->text(), QStringLiteral("ABC"));
        // mapTo() brings both origins into the button's coordinates, so the comparison holds
        // whatever widgets the labels sit in.
        QVERIFY(b.numberTitle()->mapTo(&b, QPoint()).y() < b.numberSubTitle()->mapTo(&b, QPoint()).y());
        QCOMPARE(b.numberTitle()->font().pixelSize(), 18);
        QCOMPARE(b.numberSubTitle()->font().pixelSize(), 8);
        // A number key has no title below its circle.
        QVERIFY(!b.titleBelow());
    }

    void actionButtonTapAndLongPress()
    {
        int taps = 0, longPresses = 0;
        ActionButton::Options o;
        o.onPressed = [&] { ++taps; };
        o.onLongPress = [&] { ++longPresses; };
        ActionButton b(o);
        b.show();
        QWidget *circle = b.circle();
        // Both coordinates derive from the width: a circle 88 wide is pressed at (44, 34).
        const QPoint centre(circle->width() / 2, circle->width() / 2 - 10);
        press(circle, centre);
        press(circle, centre, QEvent::MouseButtonRelease, Qt::NoButton);
        QCOMPARE(taps, 1);
        QCOMPARE(longPresses, 0);

        // The delay is static and so shared by all buttons. It is shortened to keep the wait brief
        // and set to 500 again afterwards, so that later presses are not taken for long ones.
        ActionButton::longPressMs = 30;
        press(circle, centre);
        // The button is still held here; the retry loop runs the event loop, which lets the
        // long-press timer fire before the release.
        QTRY_COMPARE(longPresses, 1);
        press(circle, centre, QEvent::MouseButtonRelease, Qt::NoButton);
        QCOMPARE(taps, 1); // a long press is not also a tap
        ActionButton::longPressMs = 500;

        // A press outside the circle (in the corner of its box) is no tap.
        press(circle, QPoint(1, 1));
        press(circle, QPoint(1, 1), QEvent::MouseButtonRelease, Qt::NoButton);
        QCOMPARE(taps, 1);
    }

    // The expected values follow length = track * visible / (visible + extent), at least 24, then
    // free = track - length and start = free * offset / extent. For the middle row that is 300 *
    // 300 / 600 = 150, free 150 and start 150 * 150 / 300 = 75. Where nothing is left over, free
    // is 1 instead of 0, so it can be divided by.
    void thumbMaths_data()
    {
        QTest::addColumn<double>("track");
        QTest::addColumn<double>("visible");
        QTest::addColumn<double>("extent");
        QTest::addColumn<double>("offset");
        QTest::addColumn<double>("length");
        QTest::addColumn<double>("free");
        QTest::addColumn<double>("start");
        QTest::newRow("nothing to scroll") << 300.0 << 300.0 << 0.0 << 0.0 << 300.0 << 1.0 << 0.0;
        QTest::newRow("half in view, at start") << 300.0 << 300.0 << 300.0 << 0.0 << 150.0 << 150.0 << 0.0;
        QTest::newRow("half in view, at end") << 300.0 << 300.0 << 300.0 << 300.0 << 150.0 << 150.0 << 150.0;
        QTest::newRow("half in view, middle") << 300.0 << 300.0 << 300.0 << 150.0 << 150.0 << 150.0 << 75.0;
        // The proportional length would be 300 * 300 / 100300, about 0.9 pixels, so the minimum of
        // 24 applies and 276 remain free.
        QTest::newRow("very long row: 24 pixels") << 300.0 << 300.0 << 100000.0 << 0.0 << 24.0 << 276.0 << 0.0;
        QTest::newRow("very long row, at end") << 300.0 << 300.0 << 100000.0 << 100000.0 << 24.0 << 276.0 << 276.0;
        QTest::newRow("no room at all: not a number") << 0.0 << 0.0 << 0.0 << 0.0 << 0.0 << 1.0 << 0.0;
    }
    void thumbMaths()
    {
        QFETCH(double, track);
        QFETCH(double, visible);
        QFETCH(double, extent);
        QFETCH(double, offset);
        QFETCH(double, length);
        QFETCH(double, free);
        QFETCH(double, start);
        const BottomIndicator::Thumb t = BottomIndicator::thumbFor(track, visible, extent, offset);
        QCOMPARE(t.length, length);
        QCOMPARE(t.free, free);
        QCOMPARE(t.start, start);
    }

    // The thumb is centred on the press, then kept on the track. At x = 10 its start would be 10 -
    // 75 = -65, which becomes 0. At 150 it is 75, half of the free 150 and so half of the extent.
    // At 299 it would be 224, which becomes 150, the end.
    void pressTarget_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("target");
        // Track 300, thumb 150, free 150, extent 300.
        QTest::newRow("left of the thumb's half: start") << 10.0 << 0.0;
        QTest::newRow("middle") << 150.0 << 150.0;
        QTest::newRow("far right: end") << 299.0 << 300.0;
    }
    void pressTarget()
    {
        QFETCH(double, x);
        QFETCH(double, target);
        const BottomIndicator::Thumb t = BottomIndicator::thumbFor(300, 300, 300, 0);
        QCOMPARE(BottomIndicator::pressTarget(x, t, 300), target);
    }

    void narrowRowShowsNoHints()
    {
        BottomScrollHintBar *b = bar(3, 50, 400);
        // All the checks below would also hold for a bar that has not measured its row yet, so the
        // first rebuild of the hints has to come first.
        QTRY_VERIFY(b->hintRebuilds() >= 1);
        QVERIFY(!b->scrollable());
        QVERIFY(!b->canGoLeft() && !b->canGoRight());
        QVERIFY(!b->leftShade()->isVisible() && !b->rightShade()->isVisible());
        QVERIFY(!b->leftChevronShown() && !b->rightChevronShown());
        QVERIFY(!b->indicator()->isVisible());
        QCOMPARE(b->height(), 88);
    }

    void endsAndClampedNudges()
    {
        BottomScrollHintBar *b = bar(10, 100, 400); // 1000 wide in a 380 viewport
        QTRY_VERIFY(b->scrollable());
        QCOMPARE(b->visibleLength(), 380.0);
        QCOMPARE(b->extent(), 620.0);
        // Fully left: the right hints only.
        QVERIFY(!b->canGoLeft() && b->canGoRight());
        QVERIFY(!b->leftShade()->isVisible() && b->rightShade()->isVisible());
        QVERIFY(!b->leftChevronShown() && b->rightChevronShown());
        QVERIFY(b->indicator()->isVisible());

        // A left nudge at the start stays at the start.
        b->nudge(-160);
        // A nudge does not have to take effect at once. Checking immediately would pass before any
        // movement, so the test gives it 260 ms.
        testsupport::expectQuietFor(260ms);
        QCOMPARE(b->offset(), 0.0);

        kitTap(b->rightChevron());
        QTRY_COMPARE(b->offset(), 160.0);
        QVERIFY(b->canGoLeft() && b->canGoRight());
        QVERIFY(b->leftShade()->isVisible() && b->leftChevronShown());

        // Near the end a nudge stops at the end.
        b->controller()->setValue(600);
        kitTap(b->rightChevron());
        // 600 + 160 would be 760, beyond the extent of 620.
        QTRY_COMPARE(b->offset(), 620.0);
        QVERIFY(b->canGoLeft() && !b->canGoRight());
        QVERIFY(!b->rightShade()->isVisible() && !b->rightChevronShown());

        // An invisible chevron takes no tap.
        kitTap(b->rightChevron());
        testsupport::expectQuietFor(260ms);
        QCOMPARE(b->offset(), 620.0);

        kitTap(b->leftChevron());
        QTRY_COMPARE(b->offset(), 460.0);
    }

    // The row is 40000 wide in a 380 viewport, so a proportional thumb would be 380 * 380 / 40000,
    // about 3.6 pixels.
    void veryLongRowKeepsA24PixelThumb()
    {
        BottomScrollHintBar *b = bar(400, 100, 400);
        QTRY_VERIFY(b->scrollable());
        QCOMPARE(b->indicator()->width(), 380);
        QCOMPARE(b->indicator()->thumb().length, 24.0);
    }

    void indicatorPressAndDrag()
    {
        BottomScrollHintBar *b = bar(10, 76, 400); // 760 wide: extent 380, thumb 190, free 190
        QTRY_VERIFY(b->scrollable());
        BottomIndicator *ind = b->indicator();
        QCOMPARE(ind->thumb().length, 190.0);
        // A press at the far right moves the row to its end.
        press(ind, QPoint(379, 2));
        // Centring the thumb of 190 on x = 379 gives a start of 284, beyond the free 190, so the
        // target is the full extent.
        QTRY_COMPARE(b->offset(), 380.0);
        press(ind, QPoint(379, 2), QEvent::MouseButtonRelease, Qt::NoButton);

        // A drag: 95 pixels left of the drag start is half the extent back.
        press(ind, QPoint(300, 2));
        press(ind, QPoint(299, 2), QEvent::MouseMove); // the drag starts here
        const double startOffset = b->offset();
        press(ind, QPoint(299 - 95, 2), QEvent::MouseMove);
        // One pixel of drag moves the row by extent / free = 380 / 190 = 2, so 95 pixels make 190.
        // The result is rounded because a scroll bar holds whole numbers.
        QCOMPARE(b->offset(), std::round(std::clamp(startOffset - 190.0, 0.0, 380.0)));
        press(ind, QPoint(-500, 2), QEvent::MouseMove);
        QCOMPARE(b->offset(), 0.0); // clamped at the start
        press(ind, QPoint(-500, 2), QEvent::MouseButtonRelease, Qt::NoButton);
        QCOMPARE(ind->cursor().shape(), Qt::SizeHorCursor);
    }

    void resizeReevaluatesHints()
    {
        BottomScrollHintBar *b = bar(5, 100, 400); // 500 wide: scrolls
        QTRY_VERIFY(b->scrollable());
        // Only the bar is resized; the window stays 400 wide. Clipping by a parent does not affect
        // isVisible(), so the checks still speak for the bar's own decision.
        b->setGeometry(0, 0, 800, BottomScrollHintBar::barHeight);
        QTRY_VERIFY(!b->scrollable());
        QVERIFY(!b->indicator()->isVisible());
        QVERIFY(!b->rightChevronShown());
        b->setGeometry(0, 0, 300, BottomScrollHintBar::barHeight);
        QTRY_VERIFY(b->scrollable());
        QVERIFY(b->rightChevronShown());
    }

    void newItemsKeepTheOffset()
    {
        BottomScrollHintBar *b = bar(10, 100, 400);
        QTRY_VERIFY(b->scrollable());
        b->controller()->setValue(300);
        b->setItems(boxes(10, 100));
        QTRY_COMPARE(b->items().size(), 10);
        QCOMPARE(b->offset(), 300.0);
        // A shorter row pulls the offset back inside it.
        b->setItems(boxes(6, 100));
        // Six boxes are 600 wide, which leaves an extent of 600 - 380 = 220, less than the offset
        // of 300.
        QTRY_COMPARE(b->offset(), 220.0);
    }

private:
    // Taps the middle of the widget. The events arrive even when the widget is hidden, so a
    // control that must not react while invisible has to ignore them itself.
    static void kitTap(QWidget *w)
    {
        const QPoint c = w->rect().center();
        press(w, c);
        press(w, c, QEvent::MouseButtonRelease, Qt::NoButton);
    }
};

QUORVEL_TEST_MAIN(TestShellControls)
#include "tst_shell_controls.moc"
