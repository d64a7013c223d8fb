#pragma once

#include <QColor>
#include <QLineEdit>

#include <optional>

// The borderless one-line field of the kit's search bars, its hint the
// looked-up "Search".
[[nodiscard]] QLineEdit *makeSearchField(std::optional<double> textSize, const QColor &textColor,
                                         const QColor &hintColor, QWidget *parent);
