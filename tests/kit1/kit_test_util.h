#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

// Small helpers of the kit's widget tests.
namespace kittest {

// The widget drawn offscreen on a transparent canvas. With QUORVEL_SHOT_DIR set, also saved there as
// NAME.png for a person to look at.
QImage grab(QWidget *widget, const QString &name);

// How many pixels of an image are close to a colour (each channel within tolerance).
int countNear(const QImage &image, const QColor &color, int tolerance = 8, const QRect &area = {});

// The colour that covers the most pixels that are not fully transparent.
QColor dominant(const QImage &image, const QRect &area = {});

// A left click at a point of the widget (its centre by default), delivered
// through its window (shown first if need be).
void tap(QWidget *widget, QPoint at = {-1, -1});

} // namespace kittest
