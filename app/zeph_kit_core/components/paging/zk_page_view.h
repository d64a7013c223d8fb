#pragma once

#include <QEasingCurve>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>

class QVariantAnimation;

// A horizontally paged view: one page per index, moved by a drag of the
// pointer or by an animation, snapping to whole pages. It reports the page in
// view every time the nearest page changes, during a drag or an animation as
// well as after it, so callers see the same sequence whatever moved it.
//
// A drag may start anywhere, also on a child of a page that takes taps: the
// view watches the presses its pages' children receive, and once the pointer
// has moved past the drag distance the gesture is a swipe, which the view
// takes over to its release (the child never sees that release as a tap).
class ZKPageView final : public QWidget {
    Q_OBJECT
public:
    // Builds the page for an index; called for the pages in view only, and
    // again after rebuildPages().
    using PageBuilder = std::function<QWidget *(int index, QWidget *parent)>;

    // pageCount none: pages run from 0 upwards without an end.
    ZKPageView(PageBuilder builder, std::optional<int> pageCount, int initialPage = 0, double viewportFraction = 1.0,
               QWidget *parent = nullptr);

    [[nodiscard]] int page() const { return _reportedPage; }
    [[nodiscard]] double position() const { return _position; }
    [[nodiscard]] bool isAnimating() const;
    [[nodiscard]] bool isDragging() const { return _dragging; }

    void jumpToPage(int index);
    void animateToPage(int index, int durationMs, const QEasingCurve &curve);
    // Drops every page built so far and builds the pages in view again.
    void rebuildPages();
    // Keeps a page that leaves the view (hidden) instead of dropping it, for
    // pages that the caller made once and that must outlive a swipe.
    void setKeepBuiltPages(bool keep) { _keepBuiltPages = keep; }

    // The page widget currently built for an index, if it is in view.
    [[nodiscard]] QWidget *pageWidget(int index) const;

Q_SIGNALS:
    void pageChanged(int index);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    [[nodiscard]] double pageWidth() const;
    [[nodiscard]] double clampPosition(double position) const;
    [[nodiscard]] int clampPage(int index) const;
    void setPosition(double position);
    void layoutPages();
    void stopAnimation();
    // Watches the mouse events of a page and of everything inside it.
    void watch(QWidget *widget);
    // The pointer's gesture, from whichever widget of the view received it;
    // positions are global. Each returns whether the view took the event.
    // They are idempotent, as one event may reach them from several widgets.
    void pointerPressed(QPointF global);
    bool pointerMoved(QPointF global);
    bool pointerReleased();
    void endDrag();
    // A move of the pages by code ends the pointer's gesture.
    void cancelGesture();

    PageBuilder _builder;
    std::optional<int> _pageCount;
    double _viewportFraction;
    double _position;
    int _reportedPage;
    std::map<int, QPointer<QWidget>> _pages;
    QVariantAnimation *_animation = nullptr;

    bool _keepBuiltPages = false;
    bool _pressed = false;
    bool _dragging = false;
    double _pressX = 0;
    double _dragStartX = 0;
    double _dragStartPosition = 0;
};
