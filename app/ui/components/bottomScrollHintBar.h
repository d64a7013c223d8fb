#pragma once

#include <QList>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

class QScrollArea;
class QScrollBar;
class QGraphicsOpacityEffect;
class QHBoxLayout;

// The position indicator along the bottom of a BottomScrollHintBar: a track
// with a thumb that shows which part of the row is in view. A press moves the
// row there; dragging the thumb follows the pointer.
class BottomIndicator final : public QWidget {
    Q_OBJECT
public:
    static constexpr double thickness = 4;
    static constexpr double minThumbLength = 24;

    // The thumb on a track of length T for a row whose visible length is V,
    // scroll extent E and offset O.
    struct Thumb {
        double length = 0;
        double free = 1;
        double start = 0;
    };
    [[nodiscard]] static Thumb thumbFor(double track, double visible, double extent, double offset);
    // Where a press at x on the track sends the row.
    [[nodiscard]] static double pressTarget(double x, const Thumb &thumb, double extent);

    BottomIndicator(QScrollBar *controller, QWidget *viewport, QWidget *parent = nullptr);

    [[nodiscard]] Thumb thumb() const;
    QSize sizeHint() const override { return {0, int(thickness)}; }

Q_SIGNALS:
    // Asks the bar to animate the row to an offset over a duration.
    void animateTo(double offset, int durationMs);
    void dragStarted();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QPointer<QScrollBar> _controller;
    QPointer<QWidget> _viewport;
    // The values of the last drag start.
    double _startX = 0;
    double _startOffset = 0;
    double _startFree = 1;
    double _startExtent = 0;
    bool _pressed = false;
    bool _dragging = false;
    double _pressX = 0;
};

// The shell's bottom menu bar: a card 88 high holding a row of views that
// scrolls sideways, with shading and chevrons at the ends that can still
// scroll and an indicator of the part in view.
class BottomScrollHintBar final : public QWidget {
    Q_OBJECT
public:
    static constexpr int barHeight = 88;
    static constexpr int nudgeDistance = 160;

    explicit BottomScrollHintBar(const QList<QWidget *> &items = {}, QWidget *parent = nullptr);

    // Replaces the row's views (the bar takes them); the scroll offset stays
    // where it was, within the new row.
    void setItems(const QList<QWidget *> &items);
    [[nodiscard]] QList<QWidget *> items() const { return _items; }

    [[nodiscard]] bool scrollable() const { return _scrollable; }
    [[nodiscard]] bool canGoLeft() const { return _canGoLeft; }
    [[nodiscard]] bool canGoRight() const { return _canGoRight; }
    // How often the hints were redrawn because a flag changed or it was forced.
    [[nodiscard]] int hintRebuilds() const { return _hintRebuilds; }

    // The row's scroll position: value = offset, maximum = extent.
    [[nodiscard]] QScrollBar *controller() const;
    [[nodiscard]] double offset() const;
    [[nodiscard]] double extent() const;
    [[nodiscard]] double visibleLength() const;

    // Animates the row by distance, clamped to its ends (220 ms, ease-out cubic).
    void nudge(double distance);

    [[nodiscard]] QWidget *leftChevron() const { return _leftChevron; }
    [[nodiscard]] QWidget *rightChevron() const { return _rightChevron; }
    [[nodiscard]] QWidget *leftShade() const { return _leftShade; }
    [[nodiscard]] QWidget *rightShade() const { return _rightShade; }
    [[nodiscard]] BottomIndicator *indicator() const { return _indicator; }
    // Whether a chevron is (or is fading to be) fully shown.
    [[nodiscard]] bool leftChevronShown() const { return _leftShown; }
    [[nodiscard]] bool rightChevronShown() const { return _rightShown; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void updateHints(bool force);
    void postBuildRecheck();
    void animateTo(double target, int durationMs);
    void place();
    QWidget *makeChevron(bool left);
    void fadeChevron(QWidget *chevron, bool shown);

    QScrollArea *_scroll = nullptr;
    QWidget *_row = nullptr;
    QHBoxLayout *_rowLayout = nullptr;
    QList<QWidget *> _items;
    QWidget *_leftShade = nullptr;
    QWidget *_rightShade = nullptr;
    QWidget *_leftChevron = nullptr;
    QWidget *_rightChevron = nullptr;
    BottomIndicator *_indicator = nullptr;
    QVariantAnimation _animation;
    bool _scrollable = false;
    bool _canGoLeft = false;
    bool _canGoRight = false;
    bool _leftShown = false;
    bool _rightShown = false;
    bool _firstFrameDone = false;
    bool _recheckPending = false;
    int _hintRebuilds = 0;
};
