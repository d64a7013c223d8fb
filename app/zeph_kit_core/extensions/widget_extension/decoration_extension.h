#pragma once

#include "app/zeph_kit_core/theme/kit_theme.h"

#include <QColor>
#include <QWidget>

class ZKClipRect;

// A frame around a view: a rounded border, or a soft shadow. The view sits
// inside, clipped to the frame's inner curve.
class ZKDecoratedBox : public QWidget {
    Q_OBJECT
public:
    enum class Kind { border, shadow };

    ZKDecoratedBox(QWidget *view, Kind kind, double radius, double borderWidth, const QColor &borderColor,
                   QWidget *parent = nullptr);

    [[nodiscard]] Kind kind() const { return _kind; }
    [[nodiscard]] double radius() const { return _radius; }
    [[nodiscard]] double borderWidth() const { return _borderWidth; }
    [[nodiscard]] QColor borderColor() const { return _borderColor; }
    void setBorderColor(const QColor &color);
    // The clip that holds the view.
    [[nodiscard]] ZKClipRect *clip() const { return _clip; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Kind _kind;
    double _radius;
    double _borderWidth;
    QColor _borderColor;
    ZKClipRect *_clip;
};

namespace DecorationExtension {

// A border width wide in color on all sides, corners rounded with radius;
// the view inside clipped with radius - 1.
ZKDecoratedBox *border(QWidget *view, double radius, double width, const QColor &color = ZKPalette::grey);

// Corners rounded 10 with one shadow: black at 25 %, offset (2, 2), blur 4;
// the view inside clipped with radius 10.
ZKDecoratedBox *shadow(QWidget *view);

} // namespace DecorationExtension
