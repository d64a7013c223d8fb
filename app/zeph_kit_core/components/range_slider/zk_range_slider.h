#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

// A span of values; the slider and its caller share one record.
struct ZKSliderRange {
    double start = 0;
    double end = 0;
};

enum class SliderType { vertical };

[[nodiscard]] inline QString toString(SliderType)
{
    return QStringLiteral("SliderType.vertical");
}

// The kit's two-thumb slider: a vertical track with the minimum at the top
// and the maximum at the bottom, ticks and labels every `interval`, and a
// start and an end thumb kept 20 pixels apart. The span is written into the
// shared record and handed to onChanged after every move of a thumb.
class ZKRangeSlider final : public QWidget {
    Q_OBJECT
public:
    struct Options {
        double min = 0;
        double max = 0;
        // Shared with the caller; a fresh one when none is given.
        std::shared_ptr<ZKSliderRange> range{};
        std::function<void(const ZKSliderRange &)> onChanged{};
        double trackWidth = 0;
        double interval = 0;
        double step = 0;
        SliderType type = SliderType::vertical;
        QColor activeColor{};
        QColor inactiveColor{};
    };

    explicit ZKRangeSlider(Options options, QWidget *parent = nullptr);

    static constexpr double thumbSize = 20;
    static constexpr double trackInset = 10;
    static constexpr double minThumbDistance = 20;
    static constexpr double tickColumn = 10;
    static constexpr double leadColumn = 10;
    static constexpr double labelSize = 10;

    [[nodiscard]] const ZKSliderRange &range() const { return *_range; }
    [[nodiscard]] double min() const { return _min; }
    [[nodiscard]] double max() const { return _max; }

    // The value a pointer at y (in the slider's box of the given height)
    // stands for, snapped to the step.
    [[nodiscard]] static double valueForPosition(double y, double height, double min, double max, double step);
    // The new start or end for a pointer at y, or none when the thumb's
    // bounds cross (or the slider has no height) and the drag changes nothing.
    [[nodiscard]] std::optional<double> startValueFor(double y) const;
    [[nodiscard]] std::optional<double> endValueFor(double y) const;

    // Distance of a value from the top of the track.
    [[nodiscard]] double trackOffset(double value) const;
    [[nodiscard]] QRectF thumbRect(double value) const;
    // The tick values, min, min + interval, ... up to max.
    [[nodiscard]] QList<double> tickValues() const;
    // Ticks and labels inside the span are drawn in the inactive colour.
    [[nodiscard]] bool isInsideSpan(double value) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    enum class Thumb { none, start, end };
    [[nodiscard]] double trackLength() const;
    [[nodiscard]] double gap() const;
    void dragTo(double y);

    double _min;
    double _max;
    std::shared_ptr<ZKSliderRange> _range;
    std::function<void(const ZKSliderRange &)> _onChanged;
    double _trackWidth;
    double _interval;
    double _step;
    SliderType _type;
    QColor _activeColor;
    QColor _inactiveColor;
    Thumb _dragging = Thumb::none;
};
