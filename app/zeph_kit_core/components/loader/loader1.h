#pragma once

#include "app/zeph_kit_core/theme/kit_theme.h"

#include <QColor>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>

// Three dots whose dark dot runs from left to right while something loads.
// One run over the three positions takes duration; position v of a run is
// round(2t) for the run's share t (0 for its first quarter, 1 for the middle
// half, 2 for the last quarter). Dot i is active at v, trail when
// (i + 1) mod 3 = v, else inactive. The clock starts when the loader first
// shows and stops while it is hidden.
class ZKLoader1 : public QWidget {
    Q_OBJECT
public:
    explicit ZKLoader1(double dotSize = 10, double spacing = 8, const QColor &activeColor = ZKPalette::black,
                       const QColor &trailColor = ZKPalette::black54, const QColor &inactiveColor = ZKPalette::grey,
                       std::chrono::milliseconds duration = std::chrono::milliseconds(800), QWidget *parent = nullptr);

    // The position for a time since the clock started.
    [[nodiscard]] static int positionAt(qint64 elapsedMs, qint64 durationMs);
    // The position now, and the colour of dot 0, 1 or 2 at it.
    [[nodiscard]] int position() const;
    [[nodiscard]] QColor dotColor(int index) const;
    [[nodiscard]] bool isRunning() const { return _ticker.isActive(); }

    // Tests drive the clock: a source of milliseconds since the clock started.
    void setTimeSource(std::function<qint64()> source);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    double _dotSize;
    double _spacing;
    QColor _activeColor;
    QColor _trailColor;
    QColor _inactiveColor;
    qint64 _duration;
    QElapsedTimer _clock;
    QTimer _ticker;
    std::function<qint64()> _timeSource;
};
