#pragma once

#include "app/ui/components/phoneGlyph.h"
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
