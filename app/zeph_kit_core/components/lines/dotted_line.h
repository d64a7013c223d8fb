#pragma once

#include "app/zeph_kit_core/theme/kit_theme.h"

#include <QColor>
#include <QLineF>
#include <QList>
#include <QWidget>

#include <optional>

// Draws dashes along an area: from 0 in steps of dash length plus gap, one
// dash of dash length each while the start lies inside the area; the last
// dash may run past the end (nothing is clipped here).
class DottedLinePainter final {
public:
    DottedLinePainter(const QColor &color, double thickness, double gap, double dashLength,
                      Qt::Orientation axis = Qt::Horizontal);

    // The dashes of an area of a size, as lines on its leading edge.
    [[nodiscard]] QList<QLineF> dashes(const QSizeF &size) const;
    void paint(QPainter &painter, const QSizeF &size) const;

private:
    QColor _color;
    double _thickness;
    double _gap;
    double _dashLength;
    Qt::Orientation _axis;
};

// A dashed rule: a strip height high, as wide as its parent gives (or width
// when given), painted by a DottedLinePainter in color (dark text when none).
class ZKDottedLine : public QWidget {
    Q_OBJECT
public:
    explicit ZKDottedLine(double height = 1, std::optional<QColor> color = std::nullopt, double thickness = 1,
                          double gap = 5, double dashLength = 3, std::optional<double> width = std::nullopt,
                          Qt::Orientation axis = Qt::Horizontal, QWidget *parent = nullptr);

    [[nodiscard]] const DottedLinePainter &painter() const { return _painter; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    DottedLinePainter _painter;
};
