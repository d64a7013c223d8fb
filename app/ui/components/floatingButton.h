#pragma once

#include "app/zeph_kit_core/components/material_glyph.h"

#include <QAbstractButton>
#include <QColor>

#include <functional>

// The round floating action button of the pages: a Material glyph on a blue
// disc with a soft shadow, a tooltip, and an action on every click.
class FloatingButton final : public QAbstractButton {
    Q_OBJECT
public:
    FloatingButton(char32_t glyph, const QString &tooltip, std::function<void()> onPressed, QWidget *parent = nullptr);

    [[nodiscard]] char32_t glyph() const { return _glyph.codepoint; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    MaterialGlyph _glyph;
};

// The Material glyphs the phone pages use.
namespace PhoneGlyph {
inline constexpr char32_t arrowBack = 0xe5c4;
inline constexpr char32_t arrowForward = 0xe5c8;
inline constexpr char32_t call = 0xe0b0;
inline constexpr char32_t contacts = 0xe0ba;
inline constexpr char32_t dialpad = 0xe0bc;
inline constexpr char32_t hub = 0xe9f4;
inline constexpr char32_t personAdd = 0xe7fe;
inline constexpr char32_t phoneCallback = 0xe649;
inline constexpr char32_t phoneForwarded = 0xe61c;
inline constexpr char32_t phoneMissed = 0xe61f;
inline constexpr char32_t refresh = 0xe5d5;
inline constexpr char32_t search = 0xe8b6;
} // namespace PhoneGlyph
