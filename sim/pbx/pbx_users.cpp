/*
 * Answers user requests against a list of JSON records that belongs to the caller and is changed
 * in place. answerUsers() picks the action by "type": a page of users is answered straight away,
 * while the changes first pass a session check and, except for blocking, an admin role check.
 * Adding and editing share upsert(), which differs only in how it treats unknown users, names and
 * numbers. The outcome is a "statusCode" in the returned JSON.
 */
#include "sim/pbx/pbx_users.h"

#include "sim/core/http.h"

#include <QStringList>

#include <algorithm>

namespace sim::pbx {

namespace {

Json status(int code)
{
    return Json::object({{"statusCode", code}});
}

// The pointer leads into the vector itself, so adding or erasing a user can leave it dangling.
// Null when nobody has that name.
Json *find(std::vector<Json> &users, const QString &username)
{
    auto it =
        std::find_if(users.begin(), users.end(), [&](const Json &u) { return textOf(u, "username") == username; });
    return it == users.end() ? nullptr : &*it;
}

// The extension text of a form: one number per line.
Json extensionsOf(const QString &text)
{
    // Blank lines are dropped and spaces trimmed, so "101\n \n 102 " gives ["101", "102"]. The
    // numbers stay strings, and a repeated one is kept twice.
    Json list = Json::array();
    for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (!line.trimmed().isEmpty())
            list.push_back(ss(line.trimmed()));
    }
    return list;
}

// Adding takes "name" from the request. Editing builds it from first and last name, trimmed so
// that an empty one of the two leaves no stray space.
Json upsert(std::vector<Json> &users, const Json &request, bool adding)
{
    const QString username = textOf(request, "username");
    Json *found = find(users, username);
    if (!found && !adding)
        return status(404);
    if (!found) {
        users.push_back(Json::object({{"username", ss(username)},
                                      {"email", request["email"]},
                                      {"name", ""},
                                      {"firstname", ""},
                                      {"lastname", ""},
                                      {"phonenumber", ""},
                                      {"photo", ""},
                                      {"roleid", ""},
                                      {"status", 1},
                                      {"missed", 0},
                                      {"sessionid", ""},
                                      {"misseduniqueid", ""},
                                      {"unreadmessages", 0},
                                      {"ver", ""},
                                      {"homepageurl", ""},
                                      {"blockedby", ""},
                                      {"extens", Json::array()}}));
        // Taken only after push_back(), which may move the whole vector.
        found = &users.back();
    }
    for (const char *key : {"firstname", "lastname", "roleid"})
        (*found)[key] = request[key];
    (*found)["name"] =
        adding ? request["name"]
               : Json(ss((textOf(request, "firstname") + QLatin1Char(' ') + textOf(request, "lastname")).trimmed()));
    // An edit puts the form's numbers in place of the old ones, so an empty text clears them.
    // Adding merges: with "101" held, "101\n102" leaves ["101", "102"], and an empty text changes
    // nothing.
    const Json numbers = extensionsOf(textOf(request, "exten"));
    if (!adding) {
        (*found)["extens"] = numbers;
    } else if (!numbers.empty()) {
        Json &held = (*found)["extens"];
        // An existing record may have no list here, and push_back() needs an array.
        if (!held.is_array())
            held = Json::array();
        for (const Json &n : numbers) {
            if (std::find(held.begin(), held.end(), n) == held.end())
                held.push_back(n);
        }
    }
    return status(200);
}

} // namespace

// "total" counts all items, not those on the page: 5 items with skip 3 give total 5 and two items.
// A skip past the end gives an empty list.
Json pageOf(const std::vector<Json> &items, std::size_t skip)
{
    Json list = Json::array();
    for (std::size_t i = skip; i < items.size(); ++i)
        list.push_back(items[i]);
    return Json::object({{"total", items.size()}, {"page_num", 0}, {"items", std::move(list)}});
}

// A user listed without a "roleid" yields none as well, which the admin check treats like any
// other role that is not "admin".
std::optional<Json> roleOf(const std::vector<Json> &users, const QString &username)
{
    for (const Json &u : users) {
        if (textOf(u, "username") == username && u.contains("roleid"))
            return u["roleid"];
    }
    return std::nullopt;
}

std::optional<Json> answerUsers(std::vector<Json> &users, const Json &request, const SessionUser &sessionUser)
{
    const QString type = textOf(request, "type");
    // A negative skip is raised to 0 before the cast, since as an unsigned size it would turn into
    // a huge one and empty the page.
    if (type == QLatin1String("MORE_USERS"))
        return Json::object(
            {{"statusCode", 200}, {"data", pageOf(users, std::size_t(std::max<qint64>(0, request.value("skip", 0))))}});

    const bool form = type == QLatin1String("admin_add_user") || type == QLatin1String("admin_edit_user");
    const bool block = type == QLatin1String("BLOCK_USER");
    if (!form && !block && type != QLatin1String("ADMIN_DELETE_USER") && type != QLatin1String("DELETE_USER_EXTENSION"))
        return std::nullopt;

    const QString actor = textOf(request, block ? "blockedby" : "admin");
    const QString session = textOf(request, form ? "sessionid" : "session");
    // The empty actor must be refused first: an unknown session id gives "" as its user, which
    // would otherwise equal a missing name.
    if (actor.isEmpty() || !sessionUser || sessionUser(session) != actor)
        return status(401);
    if (!block && roleOf(users, actor) != Json("admin"))
        return status(403);

    if (form)
        return upsert(users, request, type == QLatin1String("admin_add_user"));
    if (block) {
        // Unblocking stores "" rather than removing the key, the same value a newly added user
        // starts with.
        Json *user = find(users, textOf(request, "blockeduser"));
        if (!user)
            return status(404);
        (*user)["blockedby"] = request["isblocked"].get<bool>() ? request["blockedby"] : Json("");
        return status(200);
    }
    Json *user = find(users, textOf(request, "username"));
    if (!user)
        return status(404);
    if (type == QLatin1String("ADMIN_DELETE_USER")) {
        // This ends the use of the pointer found above, as erasing moves the records behind it.
        // Every record of that name goes.
        std::erase_if(users, [&](const Json &u) { return textOf(u, "username") == textOf(request, "username"); });
        return status(200);
    }
    // Compared as JSON values, so the string "101" does not match the number 101. A number the
    // user does not hold changes nothing and still gives 200.
    Json kept = Json::array();
    for (const Json &e : user->value("extens", Json::array())) {
        if (e != request["extennum"])
            kept.push_back(e);
    }
    (*user)["extens"] = std::move(kept);
    return status(200);
}

} // namespace sim::pbx
