#pragma once

#include "base/json_read.h"

#include <QString>

// One extension of a PBX with its presence, as the directory, the look-up
// and the dial paths see it. The two marks (redialCount, onHold) belong to
// this client and are never read from JSON.
class ExtensionModel final {
public:
    ExtensionModel() = default;
    // An extension that no directory knows: the dialled number, every other field at its default.
    explicit ExtensionModel(QString number) : number(std::move(number)) {}

    // Throws JsonReadError on a value of the wrong type.
    static ExtensionModel fromJson(const Json &json);

    // Presence counts as reachable whatever the server's case.
    [[nodiscard]] bool isReachable() const
    {
        return status.compare(QLatin1String("reachable"), Qt::CaseInsensitive) == 0;
    }

    QString number;
    QString name;
    QString photo;
    QString username;
    QString status;
    int redialCount = 0;
    bool onHold = false;
    bool isblocked = false;
    bool aienabled = false;
};
