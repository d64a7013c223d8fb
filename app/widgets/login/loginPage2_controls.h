#pragma once

#include <QString>

class QLineEdit;
class QPushButton;
class QToolButton;
class QWidget;

// The small controls of the sign-in page's panels, dressed alike.
namespace loginControls {

QWidget *title(const QString &text);
// A caption above a field, in the kit's text style.
QWidget *caption(const QString &text);
QLineEdit *field(const QString &name, const QString &hint);
// Shows each character as "•".
void hideText(QLineEdit *field);
QPushButton *mainButton(const QString &name, const QString &text);
QPushButton *socialButton(const QString &name, const QString &text, const QString &picture);
QPushButton *link(const QString &name, const QString &text);
// A line, the word "OR", a line.
QWidget *orDivider();
// The panel's three-dot loader.
QWidget *makeLoader(QWidget *parent);
// The eye at the end of a password field: open while the text is hidden.
QToolButton *eyeButton(const QString &name);
void setEyeGlyph(QToolButton *eye, bool hidden);

} // namespace loginControls
