#pragma once

#include "base/json_read.h"

#include <QString>

// One chat message.
class QvMessageModel final {
public:
    // Never fails on a JSON object: every key is taken as text.
    static QvMessageModel fromJson(const Json &json);

    [[nodiscard]] bool isMine() const { return from == inboxid; }

    QString inboxid;
    QString created;
    QString from;
    QString to;
    QString message;
    QString attachment;
};
