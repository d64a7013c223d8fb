#pragma once

#include "base/json_read.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace sim::pbx {

// The user name of a live session of the central API, "" for an unknown id.
using SessionUser = std::function<QString(const QString &sessionId)>;

// The answer to a checked users request over a PBX's users ({"username",
// "name", "firstname", "lastname", "roleid", "blockedby", "extens": [...]}):
//   "MORE_USERS"             one page of all users from "skip"
//   "admin_add_user"         adds the user, or updates the one of that name
//   "admin_edit_user"        updates a user (404 for an unknown one)
//   "ADMIN_DELETE_USER"      drops a user
//   "BLOCK_USER"             sets or clears the user's "blockedby"
//   "DELETE_USER_EXTENSION"  drops one number from the user's "extens"
// The last five need the session ("session", or "sessionid" for the two
// forms) of the user they name as "admin" or "blockedby" (401 otherwise),
// and all of them but "BLOCK_USER" a user whose "roleid" is "admin" (403).
// None for a request of another type.
std::optional<Json> answerUsers(std::vector<Json> &users, const Json &request, const SessionUser &sessionUser);

// A page of items from skip on: {"total", "page_num": 0, "items"}.
Json pageOf(const std::vector<Json> &items, std::size_t skip);

// The "roleid" of a listed user, none when the user is not listed.
std::optional<Json> roleOf(const std::vector<Json> &users, const QString &username);

} // namespace sim::pbx
