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

    PageBuilder _builder;
    std::optional<int> _pageCount;
    double _viewportFraction;
    double _position;
    int _reportedPage;
    std::map<int, QPointer<QWidget>> _pages;
    QVariantAnimation *_animation = nullptr;

    bool _keepBuiltPages = false;
    bool _dragging = false;
    double _dragStartX = 0;
    double _dragStartPosition = 0;
};
