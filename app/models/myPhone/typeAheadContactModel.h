#pragma once

#include "base/json_read.h"

#include <QString>

// One result of the per-join contact search of the new-message page.
class TypeAheadContactModel final {
public:
    // Takes any value types; a missing key leaves its field "".
    static TypeAheadContactModel fromJson(const Json &json);

    QString username;
    QString name;
    QString photo;
    QString info;
};
