#include "sim/pbx/pbx_server.h"

#include "sim/core/http.h"

#include "sim/central/accounts.h"
#include "sim/core/https_server.h"
#include "sim/core/simulator.h"
#include "sim/pbx/pbx_call_records.h"
#include "sim/pbx/pbx_chat.h"
#include "sim/pbx/pbx_envelope.h"
#include "sim/pbx/pbx_requests.h"
#include "sim/pbx/pbx_users.h"
#include "sim/pbx/pbx_websocket.h"
#include "sim/uploads/upload_images.h"

#include <QDateTime>

namespace sim {

namespace {

Json ok(Json data = nullptr)
{
    Json answer = Json::object();
    answer["statusCode"] = 200;
    if (!data.is_null())
        answer["data"] = std::move(data);
    return answer;
}

Json status(int code)
{
    return Json::object({{"statusCode", code}});
}

bool contains(const Json &record, const char *key, const QString &q)
{
    return q.isEmpty() || textOf(record, key).contains(q, Qt::CaseInsensitive);
}

} // namespace

PbxServer::PbxServer(QString host, QString key, QString iv)
    : kivKey(std::move(key)), kivIv(std::move(iv)), apiKey(QStringLiteral("api-") + host), hostIp(host),
      _host(std::move(host))
{
}

std::vector<Json> PbxServer::receivedOfType(const QString &type) const
{
    std::vector<Json> out;
    for (const Json &r : received) {
        if (r.is_object() && textOf(r, "type") == type)
            out.push_back(r);
    }
    return out;
}

Response PbxServer::refuse(const QString &why)
{
    refused.push_back(why);
    return Response::json({{"statusCode", 400}, {"error", ss(why)}}, 400);
}

std::optional<Json> PbxServer::decipher(const Request &request)
{
    pbx::Envelope envelope = pbx::openEnvelope(request.body, kivKey, kivIv);
    if (envelope.shaped && !request.header("Content-Type").startsWith("application/json"))
        envelope.refusal = QStringLiteral("not sent as JSON");
    else if (envelope.json)
        received.push_back(*envelope.json);
    if (!envelope.refusal.isEmpty()) {
        refuse(envelope.refusal);
        return std::nullopt;
    }
    return envelope.json;
}

Response PbxServer::api(const Request &request)
{
    const Json body = parseJsonOrDiscarded(request.body);
    if (body.is_object() && body.contains("type")) {
        // Only the ping is plain.
        received.push_back(body);
        if (body == Json::object({{"type", "PING"}}))
            return Response::json(ok());
        return refuse(QStringLiteral("a plain request other than PING"));
    }
    const std::optional<Json> deciphered = decipher(request);
    if (!deciphered)
        return Response::json({{"statusCode", 400}}, 400);
    if (const std::optional<QString> why = pbx::checkFields(*deciphered))
        return refuse(*why);
    if (textOf(*deciphered, "type") == QLatin1String("join"))
        return refuse(QStringLiteral("the join goes to /join"));
    if (answerInstead) {
        if (std::optional<Response> instead = answerInstead(*deciphered))
            return *instead;
    }
    if (beforeAnswer)
        beforeAnswer(*deciphered);
    Response response = Response::json(answer(*deciphered));
    if (answerDelay)
        response = response.after(answerDelay(*deciphered));
    return response;
}

Response PbxServer::join(const Request &request)
{
    const std::optional<Json> deciphered = decipher(request);
    if (!deciphered)
        return Response::json({{"statusCode", 400}}, 400);
    if (const std::optional<QString> why = pbx::checkFields(*deciphered))
        return refuse(*why);
    if (textOf(*deciphered, "type") != QLatin1String("join"))
        return refuse(QStringLiteral("only the join goes to /join"));
    if (textOf(*deciphered, "hostname") != _host)
        return refuse(QStringLiteral("a join for another host"));
    if (joinStatusCode != 200)
        return Response::json(status(joinStatusCode));
    Json answer = status(200);
    const QString username = textOf(*deciphered, "username");
    // A listed user joins with the role the PBX keeps for that user.
    answer["roleid"] = pbx::roleOf(users, username).value_or(Json(ss(roleid)));
    const auto own = accountsOfUser.find(username);
    answer["data"] = Json(own != accountsOfUser.end() ? own->second : accounts);
    return Response::json(answer);
}

Json PbxServer::answer(const Json &request)
{
    const QString type = textOf(request, "type");
    const auto skip = [&request](const char *key) {
        return static_cast<std::size_t>(std::max<qint64>(0, request.value(key, 0)));
    };

    if (type == QLatin1String("GET_EXTENSION")) {
        for (const Json &e : extensions) {
            if (textOf(e, "number") == textOf(request, "exten"))
                return ok(e);
        }
        return status(404);
    }
    if (std::optional<Json> users = pbx::answerUsers(this->users, request, sessionUser))
        return *users;
    if (type == QLatin1String("MORE_MYCONTACT_EXTENSIONS"))
        return ok(pbx::pageOf(extensions, skip("skip")));
    if (type == QLatin1String("NEW_MESSAGE")) {
        const Json message = pbx::storeMessage(*this, request);
        if (onNewMessage)
            onNewMessage(message);
        return status(200);
    }
    if (type == QLatin1String("MESSAGES_MORE")) {
        const QString me = textOf(request, "username");
        std::vector<Json> mine;
        for (Json m : messages) {
            if (textOf(m, "from") == me || textOf(m, "to") == me) {
                m["inboxid"] = ss(me);
                mine.push_back(m);
            }
        }
        return ok(pbx::pageOf(mine, skip("skip"))["items"]);
    }
    if (type == QLatin1String("INBOX_MORE")) {
        const QString me = textOf(request, "username");
        std::vector<Json> rows;
        for (const Json &r : inbox) {
            // A row with an "id" is that user's own; one without belongs to both of its users.
            const bool mine =
                r.contains("id") ? textOf(r, "id") == me : textOf(r, "from") == me || textOf(r, "to") == me;
            if (mine)
                rows.push_back(r);
        }
        return ok(pbx::pageOf(rows, skip("skip"))["items"]);
    }
    if (type == QLatin1String("TYPEAHEAD_CONTACTS")) {
        Json found = Json::array();
        for (const Json &c : contacts) {
            if (contains(c, "username", textOf(request, "q")) || contains(c, "name", textOf(request, "q")))
                found.push_back(c);
        }
        return ok(found);
    }
    if (type == QLatin1String("TYPEAHEAD_EXTENSIONS")) {
        Json found = Json::array();
        for (const Json &e : extensions) {
            if (contains(e, "number", textOf(request, "q")) || contains(e, "name", textOf(request, "q")))
                found.push_back({{"name", e.value("name", "")}, {"extension", e.value("number", "")}});
        }
        return ok(found);
    }
    if (type == QLatin1String("CDR_MORE"))
        return pbx::answerCallRecords(cdr, request, cdrRowsPerPage, cdrExtension);
    return status(400);
}

PbxServer *PbxServers::add(Simulator &sim, const QHostAddress &address, quint16 port, const QString &kivKey,
                           const QString &kivIv)
{
    const QString host = address.toString();
    remove(sim, host);
    HttpsServer *http = sim.addServer(host, address, port);
    if (!http)
        return nullptr;
    auto pbx = std::make_unique<PbxServer>(host, kivKey, kivIv);
    PbxServer *p = pbx.get();
    p->_http = http;
    p->sessionUser = [&sim](const QString &sessionId) {
        const auto &sessions = sim.state<CentralAccounts>().sessions;
        const auto held = sessions.constFind(sessionId);
        return sessionId.isEmpty() || held == sessions.cend() ? QString() : held->username;
    };
    http->route("POST", QStringLiteral("/api"), [p](const Request &r) { return p->api(r); });
    http->route("POST", QStringLiteral("/join"), [p](const Request &r) { return p->join(r); });
    http->route("GET", QStringLiteral("/logo"), [](const Request &) {
        return Response::bytes(UploadImages::samplePng(), QByteArrayLiteral("image/png"));
    });
    _servers[host] = std::move(pbx);
    sim.state<PbxWebSockets>().attach(sim, host);
    p->onNewMessage = [&sim, p](const Json &message) {
        if (PbxWebSocket *ws = sim.state<PbxWebSockets>().find(p->host()))
            pbx::notifyReceiver(*p, *ws, message);
    };
    return p;
}

PbxServer *PbxServers::find(const QString &host) const
{
    auto it = _servers.find(host);
    return it == _servers.end() ? nullptr : it->second.get();
}

void PbxServers::remove(Simulator &sim, const QString &host)
{
    sim.state<PbxWebSockets>().remove(host);
    if (_servers.erase(host))
        sim.removeServer(host);
}

} // namespace sim
