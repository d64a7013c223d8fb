#pragma once

#include "app/zeph_kit_core/theme/kit_fonts.h"

#include <QColor>
#include <QWidget>

class QPainter;

// A glyph of the Material Design icon set that the kit's icon table does not
// name (the toolkit's own icons: chevrons, the drop-down arrow, the stars
// of a rating bar), by its code point in the icon font of a style.
struct MaterialGlyph {
    char32_t codepoint = 0;
    ZKFonts::IconStyle style = ZKFonts::IconStyle::filled;

    bool operator==(const MaterialGlyph &) const = default;

    static constexpr char32_t chevronLeft = 0xe5cb;
    static constexpr char32_t chevronRight = 0xe5cc;
    static constexpr char32_t calendarMonth = 0xebcc;
    static constexpr char32_t arrowDropDown = 0xe5c5;
    static constexpr char32_t star = 0xe838;
    static constexpr char32_t starHalf = 0xe839;
    static constexpr char32_t starBorder = 0xe83a;

    // Draws the glyph centred in a square.
    void paint(QPainter &painter, const QRectF &square, const QColor &color) const;
};

// One glyph, square at a size, in a colour.
class MaterialGlyphView final : public QWidget {
    Q_OBJECT
public:
    MaterialGlyphView(MaterialGlyph glyph, double size, QColor color, QWidget *parent = nullptr);

    void setGlyph(MaterialGlyph glyph);
    void setColor(const QColor &color);
    [[nodiscard]] MaterialGlyph glyph() const { return _glyph; }
    [[nodiscard]] QColor color() const { return _color; }
    [[nodiscard]] double glyphSize() const { return _size; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    MaterialGlyph _glyph;
    double _size;
    QColor _color;
};
