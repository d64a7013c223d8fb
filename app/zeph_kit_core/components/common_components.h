#pragma once

#include "app/zeph_kit_core/theme/kit_theme.h"

#include <QColor>
#include <QString>
#include <QWidget>

// A bar filled with one colour, as wide as its parent allows; heights below
// one pixel are drawn as a faint line.
class ZKDivider : public QWidget {
    Q_OBJECT
public:
    ZKDivider(double height, const QColor &color, QWidget *parent = nullptr);

    [[nodiscard]] double barHeight() const { return _height; }
    [[nodiscard]] QColor color() const { return _color; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double _height;
    QColor _color;
};

namespace common_components {

// label (size 14, weight 700), 25 of space, and at the far end the amount,
// which is always "$10" (size 14, weight 600).
QWidget *chargeRow(const QString &label);

ZKDivider *divider(double height, const QColor &color = ZKPalette::slate);

} // namespace common_components
