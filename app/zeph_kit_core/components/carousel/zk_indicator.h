#pragma once

#include <QColor>
#include <QEasingCurve>
#include <QList>
#include <QWidget>

#include <chrono>
#include <optional>

class QVariantAnimation;

// A centred row of page marks, one per page, the current one in the active
// colour. When the current page changes, the marks concerned fade to their
// new colours over `duration`.
class ZKPageIndicator : public QWidget {
    Q_OBJECT
public:
    enum class Shape { rectangle, circle };

    struct Look {
        QColor inactiveColor;
        QColor activeColor;
        double spacing = 0;
        double itemWidth = 0;
        double itemHeight = 0;
        std::chrono::milliseconds duration{300};
        std::optional<double> radius;
        std::optional<double> borderWidth;
        Shape shape = Shape::rectangle;
        QEasingCurve curve;
    };

    ZKPageIndicator(int itemCount, int currentIndex, Look look, QWidget *parent = nullptr);

    void setCurrentIndex(int index);
    [[nodiscard]] int currentIndex() const { return _currentIndex; }
    [[nodiscard]] int itemCount() const { return _itemCount; }
    [[nodiscard]] const Look &look() const { return _look; }
    // The colour mark i shows now (mid-fade while one runs).
    [[nodiscard]] QColor markColor(int index) const;
    [[nodiscard]] QRectF markRect(int index) const;
    [[nodiscard]] bool isFading() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    [[nodiscard]] QColor targetColor(int index) const;

    int _itemCount;
    int _currentIndex;
    Look _look;
    QList<QColor> _from;
    QList<QColor> _to;
    double _progress = 1;
    QVariantAnimation *_fade = nullptr;
};

// Short bars: 20 by 4, 8 apart, corners 2, a transparent frame of 1, fading linearly.
class ZKIndicator1 final : public ZKPageIndicator {
    Q_OBJECT
public:
    struct Options {
        int itemCount = 0;
        int currentIndex = 0;
        QColor inactiveColor{};
        QColor activeColor{};
        double spacing = 8;
        double itemWidth = 20;
        double itemHeight = 4;
        std::chrono::milliseconds duration{300};
        double radius = 2;
        double borderWidth = 1;
    };

    explicit ZKIndicator1(Options options, QWidget *parent = nullptr);
};

// Dots: 10 across, 15 apart, easing in and out.
class ZKIndicator2 final : public ZKPageIndicator {
    Q_OBJECT
public:
    struct Options {
        int itemCount = 0;
        int currentIndex = 0;
        QColor inactiveColor{};
        QColor activeColor{};
        double spacing = 15;
        double itemWidth = 10;
        double itemHeight = 10;
        std::chrono::milliseconds duration{300};
    };

    explicit ZKIndicator2(Options options, QWidget *parent = nullptr);
};
