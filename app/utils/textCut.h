#pragma once

#include <QString>

// A text from a server as a list shows it: longer than 50 characters, its
// first 50 followed by "...".
inline QString cutForList(const QString &text, int max = 50)
{
    return text.size() > max ? text.left(max) + QStringLiteral("...") : text;
}
