#include "app/models/sessionModel.h"

#include "app/globals/process.h"
#include "app/globals/session.h"
#include "app/models/deviceModel.h"
#include "base/json_read.h"
#include "platform/prefs/preferences.h"

namespace {
const QString kSession = QStringLiteral("session");
const QString kLogin = QStringLiteral("login");
} // namespace

std::shared_ptr<SessionModel> SessionModel::init()
{
    auto s = std::make_shared<SessionModel>();
    s->device = Globals::device;
    return s;
}

QCoro::Task<std::shared_ptr<SessionModel>> SessionModel::createEmptySession()
{
    auto s = std::make_shared<SessionModel>();
    s->user = UserModel::empty();
    s->device = DeviceModel::init(QString());
    co_await s->device->setId();
    co_return s;
}

namespace {

// A stored session may lack "expire"; a sign-in answer must carry it.
std::shared_ptr<SessionModel> readSession(const Json &o, bool expireRequired)
{
    auto s = std::make_shared<SessionModel>();
    s->sessionId = jr::textAlways(o, "sessionId");
    s->expire = expireRequired ? jr::intRequired(o, "expire") : jr::intStrict(o, "expire", 0);
    auto user = o.find("user");
    s->user = UserModel::fromJson(user == o.end() ? Json() : *user);
    auto device = o.find("device");
    s->device = DeviceModel::fromJson(device == o.end() ? Json() : *device);
    s->loaded = true;
    return s;
}

} // namespace

std::shared_ptr<SessionModel> SessionModel::fromJson(const Json &json)
{
    return readSession(jr::object(json, "session"), false);
}

std::shared_ptr<SessionModel> SessionModel::fromSignInAnswer(const Json &data)
{
    return readSession(jr::object(data, "the sign-in answer"), true);
}

Json SessionModel::toJson() const
{
    Json j = Json::object();
    j["sessionId"] = ss(sessionId);
    j["expire"] = expire ? Json(*expire) : Json(nullptr);
    j["user"] = user.toJson();
    j["device"] = device ? device->toJson() : DeviceModel::init(QString())->toJson();
    return j;
}

QCoro::Task<void> SessionModel::save() const
{
    platform::Preferences *prefs = Globals::prefs;
    if (!prefs)
        co_return;
    // The text is taken before the first suspension: the record may change after.
    const QString text = QString::fromUtf8(dumpJson(toJson()));
    co_await prefs->writeSecret(kSession, text);
}

QCoro::Task<std::shared_ptr<SessionModel>> SessionModel::loadFromPreferences()
{
    platform::Preferences *prefs = Globals::prefs;
    if (!prefs)
        co_return std::shared_ptr<SessionModel>();
    const std::optional<QString> login = co_await prefs->readSecret(kLogin);
    if (!login || login->isEmpty()) {
        // Only the session belongs to a stored login. The device id, the joins
        // and their selection stay: a login that the protected store could not
        // keep or did not give back (none on this machine, or one that did not
        // answer) is no sign that they are stale, and a sign-out clears them.
        co_await prefs->removeSecret(kSession);
        co_return std::shared_ptr<SessionModel>();
    }
    const std::optional<QString> text = co_await prefs->readSecret(kSession);
    if (!text || text->isEmpty())
        co_return std::shared_ptr<SessionModel>();
    auto s = fromJson(parseJson(text->toUtf8()));
    co_await s->save();
    co_return s;
}
