#pragma once

#include "base/json_read.h"

#include <QString>

// One result of the per-join extension search.
class TypeAheadExtensionModel final {
public:
    // Takes any value types; a missing key leaves its field "".
    static TypeAheadExtensionModel fromJson(const Json &json);

    QString name;
    QString extension;
};
