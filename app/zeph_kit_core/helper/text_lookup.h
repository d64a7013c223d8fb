#pragma once

#include <QCoreApplication>
#include <QString>

// The kit's text lookup: only the kit's own fixed texts pass through it, with
// the text itself as the key. Texts handed in by callers are shown unchanged.
[[nodiscard]] inline QString zkTr(const char *text)
{
    return QCoreApplication::translate("ZephKit", text);
}
