#pragma once

#include <QColor>
#include <QHBoxLayout>
#include <QString>
#include <QWidget>

#include <optional>

class ZKBox;

// The pieces the rating flags are built from.
namespace rating_flag {

// A chip: a rounded box of a fill holding a row with the given inner space.
[[nodiscard]] ZKBox *chip(std::optional<QColor> fill, double radius, QMargins padding, QHBoxLayout **row,
                          QWidget *parent);
// The star icon of a size in a colour.
[[nodiscard]] QWidget *star(double size, const QColor &color);
// A text shown unchanged in "Lato".
[[nodiscard]] QWidget *text(const QString &text, double size, int weight, const QColor &color);
// Lays a flag out as wide as its content.
void fitToContent(QWidget *flag, QWidget *content);

} // namespace rating_flag
