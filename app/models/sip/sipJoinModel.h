#pragma once

#include "app/models/myPhone/extensionModel.h"
#include "app/models/myPhone/moreExtensionsModel.h"
#include "app/models/myPhone/moreQvUsersModel.h"
#include "app/models/myPhone/qvUserModel.h"
#include "base/json_read.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

class SipModel;

// One join: the user's attachment to one PBX server, keyed by its host name.
// All joins live in Globals::sip_joins; their accounts in Globals::sips.
//
// Operations that await keep the record alive themselves, so a join may be
// dropped from the map while one of its requests runs.
class SipJoinModel final : public std::enable_shared_from_this<SipJoinModel> {
public:
    SipJoinModel(QString hostname, QString status);
    // The empty join: empty host name, empty status.
    static std::shared_ptr<SipJoinModel> init();

    // Reads a server's or a stored record; texts take any value's text form,
    // "connected" and "pingOK" must be truth values (JsonReadError otherwise).
    static std::shared_ptr<SipJoinModel> fromJson(const Json &json);
    // The 16 keys of the record, secrets included (the stored form splits them off).
    [[nodiscard]] Json toJson() const;

    // ---- per-join API ----
    // Enciphers and posts request to this join's "/api"; the decoded answer on
    // HTTP 200, else none. Fetches the keys first when they are missing.
    [[nodiscard]] QCoro::Task<std::optional<Json>> doHttp(Json request);
    [[nodiscard]] QCoro::Task<std::optional<ExtensionModel>> getExten(QString exten);
    [[nodiscard]] QCoro::Task<std::optional<MoreQvUsersModel>> getMoreUsers();
    [[nodiscard]] QCoro::Task<std::optional<MoreExtensionsModel>> getMoreMyContactExtensions();
    [[nodiscard]] QCoro::Task<void> adminAddUser(QString firstname, QString lastname, QString username,
                                                 QString password, QString roleid, QString exten, QString emailsubject,
                                                 QString emailbody);
    [[nodiscard]] QCoro::Task<void> adminEditUser(QString username, QString firstname, QString lastname, QString roleid,
                                                  QString exten, QString emailsubject, QString emailbody);
    // The join's "imageurl", or the PBX's own "/logo"; "" when the host name is none.
    [[nodiscard]] QString logourl() const;

    // ---- keys and joining ----
    // Fetches the keys of the join of that host into Globals::sip_joins (made when absent).
    [[nodiscard]] static QCoro::Task<void> getQvServerKeys(QString hostname);
    // Ping, keys, the enciphered join request; 200 when admitted, else 0.
    // caller names the caller in the console line; flag is not consulted.
    // Sets joinFailed to whether it was no success.
    [[nodiscard]] QCoro::Task<int> join(QString caller, bool flag);
    // Joins again every approved join whose last join failed, each by one
    // run at a time; the first that comes back is selected when nothing usable is, and
    // "action=joined" tells the shell. A user's refresh and a change of
    // connectivity run it.
    [[nodiscard]] static QCoro::Task<void> rejoinFailed();
    // The approved joins whose last join failed, in the map's order.
    [[nodiscard]] static std::vector<std::shared_ptr<SipJoinModel>> failedJoins();
    // While a join is failed, rejoinFailed runs after a wait that doubles
    // each time (as a registration's, up to five minutes); none runs while
    // one waits. Without a failed join the waits start over from the first.
    static void scheduleRejoin();
    // The last load of the joins list (loadFromHttpOrLocal) failed.
    [[nodiscard]] static bool joinsListFailed();
    // The wait before the joins list is loaded again after a failure: the
    // same growing waits; a load that succeeds starts them over.
    [[nodiscard]] static std::chrono::milliseconds nextJoinsListWait();
    // Reports all joins to the central API; true when it accepted them.
    [[nodiscard]] static QCoro::Task<bool> httpUpdateJoins();
    // The API result of "REQUEST_TO_JOIN", or {"success": false, "error": ...}.
    [[nodiscard]] static QCoro::Task<Json> httpRequestToJoin(QString hostname);
    // Whether the join's server can be used now.
    [[nodiscard]] QCoro::Task<bool> getMyQvUserIfNeeded(bool first, bool second);

    // ---- stored form ("sip_joins"; the secret texts go to the protected store) ----
    [[nodiscard]] static QCoro::Task<void> saveToPreferences();
    [[nodiscard]] static QCoro::Task<void> loadFromPreferences();
    [[nodiscard]] static QCoro::Task<void> saveToPreferencesFromString(QString text);

    // ---- loading, selection and leaving ----
    // Outcome on the home stream: "no_internet", "server_error" or "loaded";
    // a change of joinsListFailed() posts "join_state" on Globals::joinStateChanged.
    [[nodiscard]] static QCoro::Task<void> loadFromHttpOrLocal();
    static void saveToPreferencesSelectedJoinAndExtensionIfNeeded();
    static void loadFromPreferencesLastHostnameExtension();
    [[nodiscard]] std::shared_ptr<SipModel> getFirstAvailableExtension() const;
    [[nodiscard]] std::vector<std::shared_ptr<SipModel>> getAllExtensions() const;
    // The server dropped this join.
    [[nodiscard]] QCoro::Task<void> disjoined();
    // The user removes this join; true when the central API took the report.
    [[nodiscard]] QCoro::Task<bool> remove();
    // This join is disconnected; true when the central API took the report.
    [[nodiscard]] QCoro::Task<bool> disconnect();
    // After a disconnect that the central API took, the lists reload this much later.
    static std::chrono::milliseconds &disconnectReloadDelay;

    QString id;
    QString hostname;
    QString hostip;
    QString port = QStringLiteral(":8180");
    QString imageurl;
    QString homepageurl;
    QString homepagetablabel;
    QString description;
    QString name;
    QString apikey;
    QString kiv_key;
    QString kiv_iv;
    QString tel_911 = QStringLiteral("911");
    QString status;
    bool connected = false;
    bool pingOK = false;
    // Selections of this join under way that will announce it ("joined")
    // when they complete (Globals::showExtensions, the joins page's Connect);
    // until then the shell does not mark it not connected. None is written out.
    int selectionsUnderWay = 0;
    QString roleId;
    QString wifi_ssid;
    QString wifi_bssid;
    QString wifi_password;
    QvUserModel myQvUser;
    // The last join of this run failed (no answer, a refusal, an answer that
    // does not read); not stored, a new run joins again anyway.
    bool joinFailed = false;
    // rejoinFailed is joining this one again.
    bool rejoining = false;

private:
    [[nodiscard]] QCoro::Task<int> _joinOnce(QString caller);
    // One enciphered request to "/api": keys fetched when missing, the answer
    // decoded on HTTP 200; none otherwise and on any error ("419: ex=").
    // The answer parsed; take, when given, is handed the elements of
    // "data"."items" as they are read (parseJsonTakingList).
    [[nodiscard]] QCoro::Task<std::optional<Json>> _request(Json request, QString func, JsonElementTake take = {});

    // The accounts of this join leave: channels closed, unregistered and
    // dropped from Globals::sips, so that nothing registers them again.
    void dropAccounts();
    // When the selected account or join is this one's, the selection moves to
    // the last approved join that has an account, or is emptied.
    void moveSelectionOff();
};
