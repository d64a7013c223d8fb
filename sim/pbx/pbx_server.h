#pragma once

#include "base/json_read.h"
#include "sim/core/http.h"
#include "sim/core/https_server.h"

#include <QHostAddress>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace sim {

class HttpsServer;
class Simulator;

// One simulated PBX server on its own loopback address (its host name) and
// the PBX port. Its HTTPS server answers:
//   POST /api   the plain {"type":"PING"}, and every enciphered request type,
//               deciphered with this PBX's key and IV and checked field by field
//   POST /join  the enciphered join request: joinStatusCode decides the answer
//   GET  /logo  a picture
// Its data lives here in memory; tests read and change it directly.
//
// Its app WebSocket "/ws" is a PbxWebSocket on the same server
// (sim.state<PbxWebSockets>().find(host)), attached by PbxServers::add.
class PbxServer final {
public:
    PbxServer(QString host, QString kivKey, QString kivIv);

    [[nodiscard]] const QString &host() const { return _host; }
    [[nodiscard]] HttpsServer &http() { return *_http; }

    // The texts the central API hands out for this PBX ("GET_QVSERVER_KEYS").
    QString kivKey;
    QString kivIv;
    QString apiKey;
    QString hostIp;

    // The join answer: 200 hands out `accounts` with `roleid` (a user listed in
    // `users` gets the "roleid" listed there), 201 says the user
    // is joined without accounts, any other value refuses.
    int joinStatusCode = 200;
    QString roleid = QStringLiteral("employee");
    std::vector<Json> accounts;
    // Accounts handed to one user name instead of `accounts` (several users
    // of one PBX, each with an extension of their own).
    std::map<QString, std::vector<Json>> accountsOfUser;

    // Directory, users, chat and call records, as the answers carry them.
    std::vector<Json> extensions; // {"number", "name", "status", ...}
    std::vector<Json> users;      // {"username", "name", "roleid", "extens": [...], ...}: pbx_users.h
    std::vector<Json> contacts;   // type-ahead contacts {"username", "name", "photo", "info"}
    std::vector<Json> inbox;      // inbox rows {"id", "created", "from", "to", "message", ...}
    std::vector<Json> messages;   // {"inboxid", "created", "from", "to", "message", "attachment"}
    std::vector<Json> cdr;        // the user's call records, newest first (pbx_call_records.h)
    int cdrRowsPerPage = 50;
    // The user's extension the records are kept for: when set, "MISSED" holds
    // only the unanswered calls that rang it; when empty, every unanswered one.
    QString cdrExtension;

    // The user name of a central API session id ("" for none); the administration
    // requests must come from the session of the user they name.
    std::function<QString(const QString &sessionId)> sessionUser;

    // How long the answer to a deciphered request waits; none: it goes at once.
    // Tests slow down chosen requests with it (one search text, one page).
    std::function<std::chrono::milliseconds(const Json &request)> answerDelay;
    // An answer in place of the PBX's own to a deciphered request on "/api",
    // none: the PBX answers. Tests put a fault on one request type with it
    // (the plain ping is not deciphered and keeps its answer).
    std::function<std::optional<Response>(const Json &request)> answerInstead;

    // Told of each deciphered request before it is answered (the demo reads
    // its Kamailio's latest calls first, so that the records hold them).
    std::function<void(const Json &request)> beforeAnswer;

    // Told of every message sent with "NEW_MESSAGE" after it is stored
    // (PbxServers::add: the receiver's app WebSockets hear of it).
    std::function<void(const Json &message)> onNewMessage;

    // Every request this PBX took, deciphered (the plain ping as sent), in order.
    std::vector<Json> received;
    // Why requests were refused: a bad envelope, a wrong field, an unknown type.
    std::vector<QString> refused;

    // The deciphered requests of one type, in order.
    [[nodiscard]] std::vector<Json> receivedOfType(const QString &type) const;

private:
    friend class PbxServers;
    Response api(const Request &request);
    Response join(const Request &request);
    // The deciphered JSON of an envelope; none (and a reason in refused) when it is not one.
    std::optional<Json> decipher(const Request &request);
    Response refuse(const QString &why);
    Json answer(const Json &request);

    QString _host;
    QPointer<HttpsServer> _http;
};

// The PBX servers of one simulator (its area state: sim.state<PbxServers>()).
class PbxServers final {
public:
    // A PBX on address:port (its host name is the address's text), with its own
    // certificate, key and IV. Null when it cannot listen.
    PbxServer *add(Simulator &sim, const QHostAddress &address, quint16 port, const QString &kivKey,
                   const QString &kivIv);
    [[nodiscard]] PbxServer *find(const QString &host) const;
    void remove(Simulator &sim, const QString &host);

    [[nodiscard]] const std::map<QString, std::unique_ptr<PbxServer>> &all() const { return _servers; }

private:
    std::map<QString, std::unique_ptr<PbxServer>> _servers;
};

} // namespace sim
