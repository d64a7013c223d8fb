#pragma once

#include <QString>

// The looks of the kit's field frame.
enum class FormFieldStyle { noStyle, style1, style2, style3, style4, style5, style6, style7, style8, style9, style10 };

// "FormFieldStyle." followed by the value's name.
[[nodiscard]] inline QString toString(FormFieldStyle style)
{
    const int index = static_cast<int>(style);
    return QStringLiteral("FormFieldStyle.") +
           (index == 0 ? QStringLiteral("noStyle") : QStringLiteral("style") + QString::number(index));
}
