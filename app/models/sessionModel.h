#pragma once

#include "app/models/deviceModel.h"
#include "app/models/user.h"
#include "base/json_read.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

// The signed-in session. Its JSON form rides in every central-API request
// and is kept in the protected store under "session": it carries the session
// id and the device's push token, so it is never printed.
class SessionModel final {
public:
    QString sessionId;
    std::optional<qint64> expire;
    UserModel user;
    std::shared_ptr<DeviceModel> device;
    bool loaded = false;

    // An empty session bound to Globals::device (the same record).
    static std::shared_ptr<SessionModel> init();
    // An empty session with a device of its own whose id is set; leaves
    // Globals::device alone.
    [[nodiscard]] static QCoro::Task<std::shared_ptr<SessionModel>> createEmptySession();

    // Requires an object with "user" and "device" objects.
    static std::shared_ptr<SessionModel> fromJson(const Json &json);
    // A new session from the "data" of a sign-in answer (either sign-in): its
    // "sessionId" as text, "expire" an integer (JsonReadError otherwise),
    // "user" and "device" read by their records; loaded.
    static std::shared_ptr<SessionModel> fromSignInAnswer(const Json &data);
    [[nodiscard]] Json toJson() const;

    [[nodiscard]] bool hasSessionId() const { return !sessionId.isEmpty(); }

    // Writes the JSON form as "session" when Globals::prefs is open.
    [[nodiscard]] QCoro::Task<void> save() const;
    // The stored session when a login is stored, else none (and then every
    // preference is cleared). Raises when the stored text is not a session.
    [[nodiscard]] static QCoro::Task<std::shared_ptr<SessionModel>> loadFromPreferences();
};
