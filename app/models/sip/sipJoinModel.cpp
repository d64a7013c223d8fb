#include "app/models/sip/sipJoinModel.h"

#include "app/globals/joins.h"
#include "app/globals/process.h"
#include "app/models/sip/sipModel.h"
#include "base/console.h"
#include "base/endpoints.h"
#include "base/json_read.h"
#include "base/process_reset.h"
#include "platform/prefs/preferences.h"

#include <QTimer>

#include <QCoro/QCoroSignal>

#include <array>
#include <memory>
#include <utility>

namespace {

const QString kJoinsKey = QStringLiteral("sip_joins");

// The record texts that never reach the plain preferences file.
constexpr std::array<const char *, 4> kSecretKeys{"apikey", "kiv_key", "kiv_iv", "wifi_password"};

// One protected-store entry per join, named by its (checked) host name.
QString secretKey(const QString &host)
{
    return kJoinsKey + QLatin1Char('/') + host;
}

bool hasAnySecret(const Json &record)
{
    if (!record.is_object())
        return false;
    for (const char *key : kSecretKeys) {
        if (record.contains(key))
            return true;
    }
    return false;
}

// Host names of the joins in the stored text now, to tidy their secrets later.
QStringList storedHosts(const platform::Preferences &prefs)
{
    QStringList hosts;
    const Json stored = parseJsonOrDiscarded(prefs.getString(kJoinsKey).value_or(QString()).toUtf8());
    if (stored.is_object()) {
        for (const auto &item : stored.items())
            hosts.append(qs(item.key()));
    }
    return hosts;
}

// The saves of the joins, one after the other, each whole: a save suspended
// in its secret writes would otherwise write a host's secret again after a
// newer save removed it. Each save takes a ticket and waits for its turn, so
// the newest save is the last to write. A reset starts a new queue; the
// saves of the old one keep it alive and end in their own order.
class SaveQueue final : public QObject {
    Q_OBJECT
public:
    static std::shared_ptr<SaveQueue> current()
    {
        static std::shared_ptr<SaveQueue> queue = std::make_shared<SaveQueue>();
        [[maybe_unused]] static const bool reset = processReset::add([] { queue = std::make_shared<SaveQueue>(); });
        return queue;
    }
    quint64 issued = 0;
    quint64 served = 0;
    // The waiting saves hear of it on a later turn, never from inside the one that ended.
    void advance()
    {
        ++served;
        QTimer::singleShot(0, this, [this] { Q_EMIT advanced(); });
    }

Q_SIGNALS:
    void advanced();
};

// Hands the turn on when a save ends, however it ends.
struct TurnDone final {
    std::shared_ptr<SaveQueue> queue;
    ~TurnDone() { queue->advance(); }
};

QCoro::Task<void> storeJoinsNow(platform::Preferences *prefs, Json joins);

// Writes an object of joins (host name to record) as the stored form: the
// secret texts to the protected store, the rest as "sip_joins". No joins is
// written as "", which reads back as none. Secrets of hosts that left are removed.
QCoro::Task<void> storeJoins(Json joins)
{
    const std::shared_ptr<SaveQueue> queue = SaveQueue::current();
    const quint64 ticket = ++queue->issued;
    while (queue->served + 1 != ticket)
        co_await qCoro(queue.get(), &SaveQueue::advanced);
    const TurnDone done{queue};
    platform::Preferences *prefs = Globals::prefs;
    if (!prefs)
        co_return;
    co_await storeJoinsNow(prefs, std::move(joins));
}

QCoro::Task<void> storeJoinsNow(platform::Preferences *prefs, Json joins)
{
    const QStringList before = storedHosts(*prefs);

    Json plain = Json::object();
    std::vector<std::pair<QString, Json>> secrets;
    for (auto &item : joins.items()) {
        const QString host = qs(item.key());
        Json record = item.value();
        Json secret = Json::object();
        if (record.is_object()) {
            for (const char *key : kSecretKeys) {
                auto it = record.find(key);
                if (it != record.end()) {
                    secret[key] = *it;
                    record.erase(it);
                }
            }
        }
        plain[item.key()] = std::move(record);
        // A name that is not a host name never becomes a store key; its secrets are not kept.
        if (!secret.empty() && Endpoints::isHostName(host))
            secrets.emplace_back(host, std::move(secret));
    }
    prefs->setString(kJoinsKey, plain.empty() ? QString() : QString::fromUtf8(dumpJson(plain)));

    for (const auto &[host, secret] : secrets)
        co_await prefs->writeSecret(secretKey(host), QString::fromUtf8(dumpJson(secret)));
    for (const QString &host : before) {
        if (!plain.contains(ss(host)) && Endpoints::isHostName(host))
            co_await prefs->removeSecret(secretKey(host));
    }
}

} // namespace

SipJoinModel::SipJoinModel(QString hostname, QString status) : hostname(std::move(hostname)), status(std::move(status))
{
}

std::shared_ptr<SipJoinModel> SipJoinModel::init()
{
    return std::make_shared<SipJoinModel>(QString(), QString());
}

std::shared_ptr<SipJoinModel> SipJoinModel::fromJson(const Json &json)
{
    const Json &obj = jr::object(json, "join");
    auto j = init();
    auto text = [&obj](const char *key, QString &field) { field = jr::textLenient(obj, key, field); };
    text("id", j->id);
    text("name", j->name);
    text("imageurl", j->imageurl);
    text("homepageurl", j->homepageurl);
    text("homepagetablabel", j->homepagetablabel);
    text("description", j->description);
    text("apikey", j->apikey);
    text("kiv_key", j->kiv_key);
    text("kiv_iv", j->kiv_iv);
    text("hostname", j->hostname);
    text("tel_911", j->tel_911);
    text("hostip", j->hostip);
    text("status", j->status);
    j->connected = jr::boolStrict(obj, "connected", j->connected);
    j->pingOK = jr::boolStrict(obj, "pingOK", j->pingOK);
    text("wifi_ssid", j->wifi_ssid);
    text("wifi_bssid", j->wifi_bssid);
    text("wifi_password", j->wifi_password);
    return j;
}

Json SipJoinModel::toJson() const
{
    Json j = Json::object();
    j["id"] = ss(id);
    j["hostname"] = ss(hostname);
    j["status"] = ss(status);
    j["roleId"] = ss(roleId);
    j["apikey"] = ss(apikey);
    j["kiv_key"] = ss(kiv_key);
    j["kiv_iv"] = ss(kiv_iv);
    j["tel_911"] = ss(tel_911);
    j["imageurl"] = ss(imageurl);
    j["homepageurl"] = ss(homepageurl);
    j["connected"] = connected;
    j["pingOK"] = pingOK;
    j["description"] = ss(description);
    j["wifi_ssid"] = ss(wifi_ssid);
    j["wifi_bssid"] = ss(wifi_bssid);
    j["wifi_password"] = ss(wifi_password);
    return j;
}

QString SipJoinModel::logourl() const
{
    if (!imageurl.isEmpty())
        return imageurl;
    // The host name reaches the address only when it is one: "a.com/x@b" gives none.
    const QUrl url = Endpoints::pbx(hostname, QStringLiteral("/logo"));
    return url.isValid() ? url.toString(QUrl::FullyEncoded) : QString();
}

QCoro::Task<void> SipJoinModel::saveToPreferences()
{
    if (!Globals::prefs)
        co_return;
    // Written even when no join is left, so that a removed join does not come back at the next load.
    Json all = Json::object();
    for (const auto &[host, join] : Globals::sip_joins)
        all[ss(host)] = join->toJson();
    co_await storeJoins(std::move(all));
}

QCoro::Task<void> SipJoinModel::saveToPreferencesFromString(QString text)
{
    if (!Globals::prefs)
        co_return;
    if (text.isEmpty() || text == QLatin1String("[]") || text == QLatin1String("{}")) {
        co_await storeJoins(Json::object());
        co_return;
    }
    const Json joins = parseJsonOrDiscarded(text.toUtf8());
    if (!joins.is_object()) {
        // Not an object of joins: nothing in it can be split, and nothing reads it back.
        print(QStringLiteral("saveToPreferencesFromString(): not an object of joins, not stored"));
        co_return;
    }
    co_await storeJoins(joins);
}

QCoro::Task<void> SipJoinModel::loadFromPreferences()
{
    platform::Preferences *prefs = Globals::prefs;
    if (!prefs)
        co_return;
    const QString text = prefs->getString(kJoinsKey).value_or(QString());
    if (text == QLatin1String("[]") || text == QLatin1String("{}")) {
        prefs->setString(kJoinsKey, QString());
        co_return;
    }
    if (text.isEmpty())
        co_return;

    Json stored = parseJson(text.toUtf8());
    jr::object(stored, "stored joins");
    bool carriedSecrets = false;
    std::vector<std::pair<QString, std::shared_ptr<SipJoinModel>>> read;
    for (auto &item : stored.items()) {
        const QString host = qs(item.key());
        if (!Endpoints::isHostName(host)) {
            print(QStringLiteral("loadFromPreferences(): skipped a join whose name is not a host name"));
            continue;
        }
        Json record = item.value();
        if (hasAnySecret(record)) {
            carriedSecrets = true;
        } else if (record.is_object()) {
            const std::optional<QString> secret = co_await prefs->readSecret(secretKey(host));
            const Json values = parseJsonOrDiscarded(secret.value_or(QString()).toUtf8());
            if (values.is_object()) {
                for (const char *key : kSecretKeys) {
                    if (values.contains(key))
                        record[key] = values[key];
                }
            }
        }
        read.emplace_back(host, fromJson(record));
    }
    // All reads done first: the map changes in one step.
    for (auto &[host, join] : read)
        Globals::sip_joins.insert(host, std::move(join));
    // An older run left secrets in the plain file: move them to the protected store.
    if (carriedSecrets)
        co_await storeJoins(std::move(stored));
}

#include "sipJoinModel.moc"
