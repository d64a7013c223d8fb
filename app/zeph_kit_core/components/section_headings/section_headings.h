#pragma once

#include <QString>

#include <functional>

class QWidget;

// Section headings: a title, a flexible space and the link "See All".
namespace section_headings {

// Title at size 25, weight 700; the row's items centred.
QWidget *headingType2(std::function<void()> onTap, const QString &title);
// Title at size 20; the row's items aligned to its top.
QWidget *headingType6(std::function<void()> onTap, const QString &title);

} // namespace section_headings
