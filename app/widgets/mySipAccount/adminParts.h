#pragma once

#include <QString>

#include <functional>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

// The pieces the users pages and forms are made of.
namespace adminParts {

// The app bar of a pushed page: a back arrow that closes the page's route
// without a result, and the title when there is one.
QWidget *appBar(QWidget *page, const QString &title = {});

// A plain-text label in the text font.
QLabel *plainLabel(const QString &text, double size, QWidget *parent);

// An icon button of a glyph with a tooltip.
QAbstractButton *iconButton(char32_t glyph, const QString &tooltip, std::function<void()> onTap, QWidget *parent);

// An icon above a word, as one button.
QAbstractButton *iconAboveWord(char32_t glyph, const QString &word, std::function<void()> onTap, QWidget *parent);

// An outlined one-line text field with its label above and its hint inside.
QWidget *lineField(const QString &label, const QString &hint, QLineEdit **edit, QWidget *parent);
// The same with several lines.
QWidget *textField(const QString &label, const QString &hint, int lines, QPlainTextEdit **edit, QWidget *parent);

// A white rounded card.
QWidget *card(QWidget *parent);

} // namespace adminParts
