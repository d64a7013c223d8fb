#include "app/zeph_kit_core/components/range_slider/zk_range_slider.h"
#include "tests/support/test_main.h"

#include <QImage>

#include <memory>
#include <optional>

namespace {

struct Slider {
    std::shared_ptr<ZKSliderRange> range;
    QList<ZKSliderRange> reports;
    std::unique_ptr<ZKRangeSlider> widget;
};

std::unique_ptr<Slider> makeSlider(double start, double end, int height = 300, double min = 0, double max = 5000,
                                   double interval = 500, double step = 0)
{
    auto s = std::make_unique<Slider>();
    s->range = std::make_shared<ZKSliderRange>(ZKSliderRange{start, end});
    Slider *raw = s.get();
    s->widget = std::make_unique<ZKRangeSlider>(
        ZKRangeSlider::Options{.min = min,
                               .max = max,
                               .range = s->range,
                               .onChanged = [raw](const ZKSliderRange &r) { raw->reports << r; },
                               .trackWidth = 2,
                               .interval = interval,
                               .step = step,
                               .type = SliderType::vertical,
                               .activeColor = QColor(Qt::black),
                               .inactiveColor = QColor(0x9E, 0x9E, 0x9E)});
    s->widget->resize(80, height);
    return s;
}

QPoint thumbCentre(const ZKRangeSlider &slider, double value)
{
    return slider.thumbRect(value).center().toPoint();
}

} // namespace

class TestKitRangeSlider final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void valueForPosition_data()
    {
        QTest::addColumn<double>("y");
        QTest::addColumn<double>("step");
        QTest::addColumn<double>("value");
        QTest::newRow("middle of the full height") << 150.0 << 0.0 << 2500.0;
        QTest::newRow("top") << 0.0 << 0.0 << 0.0;
        QTest::newRow("bottom, the full height not the track") << 300.0 << 0.0 << 5000.0;
        QTest::newRow("above the box") << -30.0 << 0.0 << -500.0;
        QTest::newRow("no snapping with step 0") << 151.0 << 0.0 << 5000.0 * 151 / 300;
        QTest::newRow("snapped to the step") << 151.0 << 100.0 << 2500.0;
        QTest::newRow("half a step rounds away from zero") << 150.0 << 1000.0 << 3000.0;
        QTest::newRow("just under half a step") << 149.0 << 1000.0 << 2000.0;
    }
    void valueForPosition()
    {
        QFETCH(double, y);
        QFETCH(double, step);
        QFETCH(double, value);
        QCOMPARE(ZKRangeSlider::valueForPosition(y, 300, 0, 5000, step), value);
    }

    void clamping_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        QTest::addColumn<bool>("startThumb");
        QTest::addColumn<double>("y");
        QTest::addColumn<std::optional<double>>("value");
        const double gap = 20.0 / 300 * 5000;
        QTest::newRow("start within bounds") << 0.0 << 5000.0 << true << 150.0 << std::optional<double>(2500);
        QTest::newRow("end within bounds") << 0.0 << 5000.0 << false << 150.0 << std::optional<double>(2500);
        QTest::newRow("start held a gap below the end")
            << 0.0 << 2500.0 << true << 250.0 << std::optional<double>(2500 - gap);
        QTest::newRow("start above the box is min") << 0.0 << 5000.0 << true << -40.0 << std::optional<double>(0);
        QTest::newRow("end below the box is max") << 0.0 << 5000.0 << false << 400.0 << std::optional<double>(5000);
        QTest::newRow("end to the top stops a gap after the start")
            << 40.0 << 80.0 << false << 0.0 << std::optional<double>(40 + gap);
        QTest::newRow("start with crossed bounds changes nothing")
            << 40.0 << 80.0 << true << 10.0 << std::optional<double>();
        QTest::newRow("end with crossed bounds changes nothing")
            << 4900.0 << 5000.0 << false << 10.0 << std::optional<double>();
        QTest::newRow("thumbs handed in crossed, start still below the end")
            << 3000.0 << 1000.0 << true << 200.0 << std::optional<double>(1000 - gap);
        QTest::newRow("thumbs handed in crossed, no room for the start")
            << 3000.0 << 100.0 << true << 200.0 << std::optional<double>();
    }
    void clamping()
    {
        QFETCH(double, start);
        QFETCH(double, end);
        QFETCH(bool, startThumb);
        QFETCH(double, y);
        QFETCH(std::optional<double>, value);
        auto s = makeSlider(start, end);
        const std::optional<double> got = startThumb ? s->widget->startValueFor(y) : s->widget->endValueFor(y);
        QCOMPARE(got.has_value(), value.has_value());
        if (value)
            QVERIFY(qFuzzyCompare(*got + 1, *value + 1));
    }

    void thumbsSitOnTheTrack()
    {
        auto s = makeSlider(0, 5000);
        QCOMPARE(s->widget->thumbRect(0).center().y(), 10.0);
        QCOMPARE(s->widget->thumbRect(5000).center().y(), 290.0);
        QCOMPARE(s->widget->thumbRect(2500).center().y(), 150.0);
        QCOMPARE(s->widget->thumbRect(0).left(), 0.0);
        QCOMPARE(s->widget->thumbRect(0).width(), 20.0);
    }

    void ticksInsideTheSpanAreInactive()
    {
        auto s = makeSlider(1000, 2000);
        const QList<double> ticks = s->widget->tickValues();
        QCOMPARE(ticks.size(), 11);
        QCOMPARE(ticks.first(), 0.0);
        QCOMPARE(ticks.last(), 5000.0);
        QList<double> inside;
        for (double v : ticks) {
            if (s->widget->isInsideSpan(v))
                inside << v;
        }
        QCOMPARE(inside, (QList<double>{1000, 1500, 2000}));
    }

    void dragReportsStartAndMovesButNotTheEnd()
    {
        auto s = makeSlider(1000, 2000);
        s->widget->show();
        ZKRangeSlider &w = *s->widget;
        const QPoint grab = thumbCentre(w, 2000);
        QTest::mousePress(&w, Qt::LeftButton, {}, grab);
        // The drag start reports once, without any movement.
        QCOMPARE(s->reports.size(), 1);
        QCOMPARE(s->reports.last().end, 5000.0 * grab.y() / 300);
        QTest::mouseMove(&w, QPoint(grab.x(), 240));
        QCOMPARE(s->reports.size(), 2);
        QCOMPARE(s->reports.last().end, 4000.0);
        QCOMPARE(s->reports.last().start, 1000.0);
        // The caller's own record follows.
        QCOMPARE(s->range->end, 4000.0);
        QTest::mouseRelease(&w, Qt::LeftButton, {}, QPoint(grab.x(), 240));
        QCOMPARE(s->reports.size(), 2);

        // A press beside the thumbs starts nothing.
        QTest::mousePress(&w, Qt::LeftButton, {}, QPoint(60, 200));
        QTest::mouseMove(&w, QPoint(60, 100));
        QTest::mouseRelease(&w, Qt::LeftButton, {}, QPoint(60, 100));
        QCOMPARE(s->reports.size(), 2);
    }

    void overlappingThumbsGrabTheEndFirst()
    {
        auto s = makeSlider(2400, 2500);
        s->widget->show();
        QTest::mousePress(s->widget.get(), Qt::LeftButton, {}, thumbCentre(*s->widget, 2500));
        QTest::mouseMove(s->widget.get(), QPoint(10, 280));
        QTest::mouseRelease(s->widget.get(), Qt::LeftButton, {}, QPoint(10, 280));
        QCOMPARE(s->range->start, 2400.0);
        QVERIFY(s->range->end > 4000);
    }

    void startDragIsStuckUntilTheEndMoves()
    {
        auto s = makeSlider(40, 80);
        s->widget->show();
        // The end thumb covers most of the start thumb; grab the start by its
        // uncovered top edge.
        QTest::mousePress(s->widget.get(), Qt::LeftButton, {}, QPoint(10, 3));
        QTest::mouseMove(s->widget.get(), QPoint(10, 100));
        QTest::mouseRelease(s->widget.get(), Qt::LeftButton, {}, QPoint(10, 100));
        QVERIFY(s->reports.isEmpty());
        QCOMPARE(s->range->start, 40.0);
    }

    // Degenerate setups draw and drag without dividing by zero or clamping
    // with crossed bounds.
    void degenerateSlidersStaySane_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<double>("min");
        QTest::addColumn<double>("max");
        QTest::addColumn<double>("interval");
        QTest::newRow("zero height") << 0 << 0.0 << 5000.0 << 500.0;
        QTest::newRow("min equals max") << 300 << 100.0 << 100.0 << 500.0;
        QTest::newRow("min above max") << 300 << 5000.0 << 0.0 << 500.0;
        QTest::newRow("zero interval") << 300 << 0.0 << 5000.0 << 0.0;
        QTest::newRow("tiny interval") << 300 << 0.0 << 5000.0 << 1e-9;
        QTest::newRow("lower than the insets") << 12 << 0.0 << 5000.0 << 500.0;
    }
    void degenerateSlidersStaySane()
    {
        QFETCH(int, height);
        QFETCH(double, min);
        QFETCH(double, max);
        QFETCH(double, interval);
        auto s = makeSlider(min, max, height, min, max, interval);
        s->widget->show();
        QVERIFY(s->widget->min() <= s->widget->max());
        QVERIFY(!s->widget->tickValues().isEmpty());
        QVERIFY(s->widget->tickValues().size() <= 1000);
        for (double v : {min, max, (min + max) / 2}) {
            const double offset = s->widget->trackOffset(v);
            QVERIFY(std::isfinite(offset));
            QVERIFY(offset >= 0 && offset <= std::max(0, height - 20));
        }
        QImage image(80, std::max(1, height), QImage::Format_ARGB32);
        s->widget->render(&image);
        for (int y : {-10, 0, height / 2, height + 10}) {
            QTest::mousePress(s->widget.get(), Qt::LeftButton, {}, QPoint(10, 10));
            QTest::mouseMove(s->widget.get(), QPoint(10, y));
            QTest::mouseRelease(s->widget.get(), Qt::LeftButton, {}, QPoint(10, y));
        }
        for (const ZKSliderRange &r : s->reports) {
            QVERIFY(std::isfinite(r.start) && std::isfinite(r.end));
            QVERIFY(r.start >= s->widget->min() && r.end <= s->widget->max());
        }
        if (height == 0)
            QVERIFY(s->reports.isEmpty());
    }
};

QUORVEL_TEST_MAIN(TestKitRangeSlider)
#include "tst_kit_range_slider.moc"
