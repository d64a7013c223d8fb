#pragma once

#include "app/zeph_kit_core/extensions/widget_extension/gesture_extension.h"

#include <QColor>
#include <QMargins>
#include <QPainterPath>
#include <QWidget>

#include <functional>

// Helpers that dress a view: each takes the view, wraps it in a new view and
// returns that; the wrapper owns the view (it becomes its child).

namespace PaddingExtension {

// The view inside a box with these insets (logical pixels).
QWidget *padded(QWidget *view, const QMargins &insets);

QWidget *p(QWidget *view, int amount);
QWidget *hp(QWidget *view, int amount);
QWidget *bp(QWidget *view, int amount);
QWidget *tp(QWidget *view, int amount);
QWidget *setPadding(QWidget *view, int left, int bottom, int top = 0, int right = 0);

// Fixed insets: p all sides, v top and bottom, h left and right, l/r/t/b one side.
QWidget *p4(QWidget *view);
QWidget *p8(QWidget *view);
QWidget *p16(QWidget *view);
QWidget *vP4(QWidget *view);
QWidget *vP8(QWidget *view);
QWidget *vP16(QWidget *view);
QWidget *vP25(QWidget *view);
QWidget *hP4(QWidget *view);
QWidget *hP8(QWidget *view);
QWidget *lP8(QWidget *view);
QWidget *lP16(QWidget *view);
QWidget *rP4(QWidget *view);
QWidget *rP8(QWidget *view);
QWidget *rP16(QWidget *view);
QWidget *rP25(QWidget *view);
QWidget *tP25(QWidget *view);
QWidget *bP4(QWidget *view);
QWidget *bP8(QWidget *view);
QWidget *bP16(QWidget *view);

} // namespace PaddingExtension

// A view clipped to a rectangle with rounded corners (all four, or the top
// two only), optionally on a fill of its own.
class ZKClipRect : public QWidget {
    Q_OBJECT
public:
    ZKClipRect(QWidget *child, double radius, bool topOnly, QWidget *parent = nullptr);

    [[nodiscard]] QWidget *child() const { return _child; }
    [[nodiscard]] double radius() const { return _radius; }
    [[nodiscard]] bool topOnly() const { return _topOnly; }
    void setFill(const QColor &fill);
    [[nodiscard]] QColor fill() const { return _fill; }
    // The clip outline at the current size.
    [[nodiscard]] QPainterPath clipPath() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *_child;
    double _radius;
    bool _topOnly;
    QColor _fill = Qt::transparent;
};

namespace ClipRectExtension {

ZKClipRect *round(QWidget *view, double radius);
ZKClipRect *topRounded(QWidget *view, double radius);

} // namespace ClipRectExtension

namespace AppChip {

// child padded 16 left and right and 5 top and bottom on a fill of color,
// rounded 10, as wide as its content and no wider.
QWidget *makeChip2(QWidget *child, const QColor &color);

} // namespace AppChip

namespace PinchZoomImageExtension {

// The view with, over it and aligned at its bottom centre, a box width wide
// and height high (cut to the view's size) that darkens from transparent at
// its top to black. The view fills the returned stack.
QWidget *overlay(QWidget *view, int height, int width);

} // namespace PinchZoomImageExtension

namespace NavigationExtension {

// A tap goes back one route (NavigationService::goBack).
ZKTapTarget *goBack(QWidget *view);

// A tap opens the hotel booking's filter screen as a full-screen dialog, a
// new one each time. The hotel booking registers how to make that screen
// (setFilterScreenFactory); until it does, the tap does nothing.
ZKTapTarget *openFullScreenPopup(QWidget *view);
void setFilterScreenFactory(std::function<QWidget *()> factory);

// A tap opens a modal bottom sheet over the page that holds context, white,
// 0.7 of the navigator's height, its top corners rounded 20; sheet makes
// the sheet's content afresh for each opening.
ZKTapTarget *openBottomSheet(QWidget *view, QWidget *context, std::function<QWidget *()> sheet);

} // namespace NavigationExtension
