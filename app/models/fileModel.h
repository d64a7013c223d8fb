#pragma once

#include "base/json_read.h"

#include <QString>

// One file of the personal drive.
class FileModel final {
public:
    static FileModel empty() { return {}; }
    // Never throws: a failing key is printed ("230: ex: ") and the record
    // holds what was read before it.
    static FileModel fromJson(const Json &json);

    QString id;
    QString name;
    QString url;
    QString content_type;
    qint64 size = 0;
};
