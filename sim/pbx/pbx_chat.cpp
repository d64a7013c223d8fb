#include "sim/pbx/pbx_chat.h"

#include "sim/pbx/pbx_server.h"
#include "sim/pbx/pbx_websocket.h"

#include <QDateTime>

namespace sim::pbx {

namespace {

std::string textAt(const Json &obj, const char *key)
{
    auto it = obj.find(key);
    return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

void putRow(PbxServer &pbx, const std::string &owner, const Json &message)
{
    const std::string peer = textAt(message, "from") == owner ? textAt(message, "to") : textAt(message, "from");
    std::erase_if(pbx.inbox, [&](const Json &r) {
        return textAt(r, "id") == owner && (textAt(r, "from") == peer || textAt(r, "to") == peer);
    });
    Json row = Json::object();
    row["id"] = owner;
    row["created"] = message["created"];
    row["from"] = message["from"];
    row["fromname"] = message["from"];
    row["to"] = message["to"];
    row["toname"] = message["to"];
    row["message"] = message["message"];
    pbx.inbox.insert(pbx.inbox.begin(), std::move(row));
}

} // namespace

Json storeMessage(PbxServer &pbx, const Json &request)
{
    const QString created = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    Json message = Json::object({{"inboxid", request["from"]},
                                 {"created", ss(created)},
                                 {"from", request["from"]},
                                 {"to", request["to"]},
                                 {"message", request["message"]},
                                 {"attachment", request["attachment"]}});
    // The newest first, as a conversation's first page shows it.
    pbx.messages.insert(pbx.messages.begin(), message);
    putRow(pbx, textAt(message, "from"), message);
    if (textAt(message, "to") != textAt(message, "from"))
        putRow(pbx, textAt(message, "to"), message);
    return message;
}

void notifyReceiver(PbxServer &pbx, PbxWebSocket &ws, const Json &message)
{
    const QString to = qs(textAt(message, "to"));
    // Only a user with accounts of their own is known by extension.
    const auto own = pbx.accountsOfUser.find(to);
    if (own == pbx.accountsOfUser.end())
        return;
    std::vector<QString> extens;
    for (const Json &account : own->second)
        extens.push_back(qs(textAt(account, "auth_user")));
    ws.sendTo(extens, Json::object({{"type", "NEW_MESSAGE_AVAILABLE"}}));
}

} // namespace sim::pbx
