#pragma once

#include "app/models/myPhone/extensionModel.h"

#include <QString>

#include <vector>

// One user of a PBX with the extensions that belong to that user. Each join
// holds one for the signed-in user (its own record on that PBX).
class QvUserModel final {
public:
    QvUserModel() = default;

    // hostname is the join's host name, handed on by the page reader.
    // Throws JsonReadError on a value of the wrong type.
    static QvUserModel fromJson(const QString &hostname, const Json &json);

    QString username;
    QString firstname;
    QString lastname;
    QString name;
    QString roleid;
    qint64 missed = 0;
    qint64 unreadmessages = 0;
    bool isblocked = false;
    std::vector<ExtensionModel> extens;
};
