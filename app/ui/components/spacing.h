#pragma once

#include <QWidget>

// A fixed vertical gap of 20 logical pixels.
class VerticalSpacing final : public QWidget {
    Q_OBJECT
public:
    static constexpr int height = 20;

    explicit VerticalSpacing(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {0, height}; }
};

// A fixed horizontal gap of a width in logical pixels.
class HorizontalSpacing final : public QWidget {
    Q_OBJECT
public:
    explicit HorizontalSpacing(double width, QWidget *parent = nullptr);

    [[nodiscard]] double spacingWidth() const { return _width; }
    QSize sizeHint() const override;

private:
    double _width;
};
