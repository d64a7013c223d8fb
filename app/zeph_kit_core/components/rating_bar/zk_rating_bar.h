#pragma once

#include "app/zeph_kit_core/components/material_glyph.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

// A row of tappable stars. A press on the left half of a star (its middle
// included) sets that star's position less a half, on its right half the
// position itself; the bar redraws and reports the new rating. A star shows
// half only for a fraction from 0.25 to 0.75; outside that it is empty.
class ZKRatingBar final : public QWidget {
    Q_OBJECT
public:
    enum class Star { full, half, empty };

    struct Options {
        int starCount = 5;
        double size = 0;
        // The kit's accent when none is given.
        std::optional<QColor> color{};
        // The standard icons: the filled star, the half star and the outline.
        MaterialGlyph filledIcon{MaterialGlyph::star};
        MaterialGlyph halfIcon{MaterialGlyph::starHalf};
        MaterialGlyph emptyIcon{MaterialGlyph::starBorder};
        double initialRating = 0;
        std::function<void(double)> onRatingChanged{};
    };

    explicit ZKRatingBar(Options options, QWidget *parent = nullptr);

    [[nodiscard]] double currentRating() const { return _currentRating; }
    [[nodiscard]] int starCount() const { return _starCount; }
    [[nodiscard]] Star starAt(int index) const { return starFor(index, _currentRating); }

    [[nodiscard]] static Star starFor(int index, double rating);
    [[nodiscard]] static double ratingForPress(int index, double x, double size);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    int _starCount;
    double _size;
    QColor _color;
    MaterialGlyph _filledIcon;
    MaterialGlyph _halfIcon;
    MaterialGlyph _emptyIcon;
    double _currentRating;
    std::function<void(double)> _onRatingChanged;
};
