#pragma once

#include <QString>

#include <functional>

class QLineEdit;
class QVBoxLayout;
class QWidget;

// The pieces the phone pages' lists are made of.
namespace listParts {

// The borderless one-line input at the top of a list page, in size 20, with
// a hint; onChanged runs with the whole text on every change.
QLineEdit *searchInput(const QString &hint, const QString &objectName, std::function<void(const QString &)> onChanged,
                       QWidget *parent);

// A white card of two plain-text lines, the first in size 20, each cut at 50
// characters; a tap on it runs onTap.
QWidget *twoLineCard(const QString &first, const QString &second, const QString &objectName,
                     std::function<void()> onTap);

// A scrolling column without frame; the returned layout takes the rows
// (before its final stretch), bottom leaves room for floating buttons.
QWidget *scrollingColumn(QWidget *parent, QVBoxLayout **rows, int bottom = 8);

} // namespace listParts
