#include "sim/pbx/pbx_requests.h"

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace sim::pbx {

namespace {

enum class Kind { text, integer, boolean };

struct Field {
    const char *name;
    Kind kind;
};

using Shape = std::vector<Field>;

constexpr Kind T = Kind::text;
constexpr Kind I = Kind::integer;
constexpr Kind B = Kind::boolean;

// The fields after "type" of every request type a client sends, in order.
const std::multimap<std::string, Shape> &shapes()
{
    static const std::multimap<std::string, Shape> table{
        {"join", {{"hostname", T}, {"username", T}, {"email", T}, {"device_token", T}, {"sessionid", T}}},
        {"GET_EXTENSION", {{"exten", T}}},
        {"MORE_USERS", {{"q", T}, {"me", T}, {"skip", I}}},
        {"MORE_MYCONTACT_EXTENSIONS", {{"q", T}, {"skip", I}, {"username", T}}},
        {"admin_add_user",
         {{"admin", T},
          {"name", T},
          {"firstname", T},
          {"lastname", T},
          {"username", T},
          {"email", T},
          {"password", T},
          {"roleid", T},
          {"exten", T},
          {"emailsubject", T},
          {"emailbody", T},
          {"upsert", B},
          {"device_token", T},
          {"sessionid", T}}},
        {"admin_edit_user",
         {{"admin", T},
          {"firstname", T},
          {"lastname", T},
          {"username", T},
          {"roleid", T},
          {"exten", T},
          {"emailsubject", T},
          {"emailbody", T},
          {"device_token", T},
          {"sessionid", T}}},
        {"ADMIN_DELETE_USER", {{"admin", T}, {"session", T}, {"username", T}}},
        {"BLOCK_USER", {{"session", T}, {"blockedby", T}, {"blockeduser", T}, {"isblocked", B}}},
        {"DELETE_USER_EXTENSION", {{"admin", T}, {"session", T}, {"username", T}, {"extennum", T}}},
        {"NEW_MESSAGE", {{"username", T}, {"from", T}, {"to", T}, {"roomid", T}, {"message", T}, {"attachment", T}}},
        {"MESSAGES_MORE", {{"inboxid", T}, {"username", T}, {"q", T}, {"skip", I}}},
        {"INBOX_MORE", {{"q", T}, {"skip", I}, {"username", T}}},
        {"TYPEAHEAD_CONTACTS", {{"q", T}, {"username", T}}},
        {"TYPEAHEAD_EXTENSIONS", {{"q", T}, {"username", T}}},
        {"CDR_MORE", {{"username", T}, {"sessionid", T}, {"q", T}, {"pagenum", I}, {"g", T}}},
        {"CDR_MORE", {{"username", T}, {"sessionid", T}, {"g", T}}},
    };
    return table;
}

bool fits(const Json &value, Kind kind)
{
    switch (kind) {
    case Kind::text:
        return value.is_string();
    case Kind::integer:
        return value.is_number_integer();
    case Kind::boolean:
        return value.is_boolean();
    }
    return false;
}

std::optional<QString> mismatch(const Json &request, const Shape &shape)
{
    if (request.size() != shape.size() + 1)
        return QStringLiteral("carries %1 keys, not %2").arg(request.size()).arg(shape.size() + 1);
    auto it = request.begin();
    ++it; // "type"
    for (const Field &field : shape) {
        if (it.key() != field.name)
            return QStringLiteral("has \"%1\" where \"%2\" belongs").arg(qs(it.key()), QString::fromLatin1(field.name));
        if (!fits(it.value(), field.kind))
            return QStringLiteral("\"%1\" has the wrong type").arg(QString::fromLatin1(field.name));
        ++it;
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> checkFields(const Json &request)
{
    if (!request.is_object() || request.empty() || request.begin().key() != "type" ||
        !request.begin().value().is_string())
        return QStringLiteral("not an object that starts with \"type\"");
    const std::string type = request["type"].get<std::string>();
    auto [first, last] = shapes().equal_range(type);
    if (first == last)
        return QStringLiteral("unknown type ") + qs(type);
    std::optional<QString> why;
    for (auto it = first; it != last; ++it) {
        why = mismatch(request, it->second);
        if (!why)
            return std::nullopt;
    }
    return qs(type) + QLatin1Char(' ') + *why;
}

} // namespace sim::pbx
