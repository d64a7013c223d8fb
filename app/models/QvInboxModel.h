#pragma once

#include "base/json_read.h"

#include <QString>

// One row of the chat inbox: a conversation with its last message.
class QvInboxModel final {
public:
    // Never fails on a JSON object: every key is taken as text.
    static QvInboxModel fromJson(const Json &json);

    // The row's last message was sent by the inbox's owner.
    [[nodiscard]] bool isMine() const { return id == from; }

    QString id;
    QString created;
    QString from;
    QString fromname;
    QString toname;
    QString to;
    QString message;
};
