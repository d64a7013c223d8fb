#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

// A box with a fill, an optional border and rounded corners, behind its
// children. Corners never take more than half a side, so a large radius
// gives a pill. The kit's frames, chips, bars and tiles are drawn with it.
class ZKBox : public QWidget {
    Q_OBJECT
public:
    explicit ZKBox(QWidget *parent = nullptr) : QWidget(parent) {}

    void setFill(std::optional<QColor> fill);
    void setBorder(const QColor &color, double width);
    void setRadius(double radius);

    [[nodiscard]] std::optional<QColor> fill() const { return _fill; }
    [[nodiscard]] QColor borderColor() const { return _borderColor; }
    [[nodiscard]] double borderWidth() const { return _borderWidth; }
    [[nodiscard]] double radius() const { return _radius; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<QColor> _fill;
    QColor _borderColor = Qt::transparent;
    double _borderWidth = 0;
    double _radius = 0;
};
