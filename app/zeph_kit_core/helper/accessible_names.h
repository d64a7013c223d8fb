#pragma once

#include <QAccessible>
#include <QString>

class QWidget;

// What a screen reader hears of the kit's controls. Icon-only controls
// paint a glyph of the icon font, a character of the font's private range
// that means nothing read aloud: they are named by their tooltip's words
// instead. Tap targets are buttons, named by their texts.
namespace ZKAccessible {

// Installs the tap targets' interface for the running application; calling
// it again does nothing.
void install();

// The words a control is announced by when it names nothing itself: its
// tooltip (or that of the widget holding it), else its readable texts
// (glyphs left out), else a field's placeholder. Empty when none.
[[nodiscard]] QString wordsFor(const QWidget *widget);

// A control painted by its own widget (a grid of tiles, a list of cards)
// is announced with this role and its accessible name; call it before the
// control is first shown.
void setRole(QWidget *widget, QAccessible::Role role);

// Gives a focusable control whose own name would be empty or a glyph the
// name of its words; a name the app gave it stays. Called again when its
// tooltip or text changes, it follows them.
void nameByWords(QWidget *widget);

// The text without the icon font's private characters and mnemonic marks,
// trimmed.
[[nodiscard]] QString readable(const QString &text);

} // namespace ZKAccessible
