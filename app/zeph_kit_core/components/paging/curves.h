#pragma once

#include <QEasingCurve>
#include <QPointF>

// The kit's animation curves, as cubic Bézier easings.
namespace zkcurves {

[[nodiscard]] inline QEasingCurve cubic(double x1, double y1, double x2, double y2)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return curve;
}

// A gentle start and a long settle: page turns of the calendar.
[[nodiscard]] inline QEasingCurve ease()
{
    return cubic(0.25, 0.1, 0.25, 1.0);
}
// Symmetric start and end: carousel advances and indicator dots.
[[nodiscard]] inline QEasingCurve easeInOut()
{
    return cubic(0.42, 0.0, 0.58, 1.0);
}

} // namespace zkcurves
