/*
 * Answers the account editor's requests and serves wallpaper pictures. Editor actions pass through
 * a session check that turns the request body into a user name, and the handler then works on that
 * user's record in CentralAccountEdit. Updates are logged before they are judged, then merged by
 * applyAccountChanges, so the next GET_EDIT returns them. Passwords live apart, in
 * CentralAccounts, and are changed there. A saved wallpaper is stored as a relative picture
 * address, which the image route maps back to a drive file and its uploaded bytes.
 */
#include "sim/central/account_edit.h"

#include "sim/central/account_changes.h"
#include "sim/central/accounts.h"
#include "sim/central/central_actions.h"
#include "sim/core/area.h"
#include "sim/core/simulator.h"
#include "sim/uploads/drive_files.h"
#include "sim/uploads/upload_images.h"

namespace sim {

namespace {

// The user of a body's session when the central API issued that session, else "".
QString sessionUserOf(Simulator &sim, const Json &body)
{
    auto session = body.find("session");
    if (session == body.end() || !session->is_object())
        return {};
    const QString id = qs(session->value("sessionId", std::string()));
    const auto held = sim.state<CentralAccounts>().sessions.constFind(id);
    // The id must be held and the user name the body claims must be the one the session was issued
    // to, so a valid id with another name is refused. The end test comes before held is
    // dereferenced.
    if (id.isEmpty() || held == sim.state<CentralAccounts>().sessions.cend() ||
        held->username != CentralActions::sessionUser(body))
        return {};
    return held->username;
}

// The picture of the drive's file id, as the upload server serves it; empty
// for a file the drive does not list or whose picture it does not hold.
QByteArray drivePicture(Simulator &sim, const QString &id)
{
    const QString prefix = sim.uploads().url() + QStringLiteral("/images/");
    for (const DriveFiles::File &f : sim.state<DriveFiles>().files) {
        if (f.id == id && f.url.startsWith(prefix))
            return sim.state<UploadImages>().pictures.value(f.url.mid(prefix.size()));
    }
    return {};
}

// Returns a copy, or null when the body has no data, so callers can log the value and test its
// type afterwards.
Json dataOf(const Json &body)
{
    auto data = body.find("data");
    return data == body.end() ? Json() : *data;
}

// The handlers registered here keep references to s and edit and run later, on each request, so
// both must stay in place as long as the routes do.
const Area accountEditArea("central/account_edit", [](Simulator &s) {
    auto &actions = s.state<CentralActions>();
    auto &edit = s.state<CentralAccountEdit>();
    // Wraps a handler so that it runs only with a known user, and answers 401 otherwise. The inner
    // lambda holds handler by value because it outlives this call.
    const auto signedIn = [&s](auto handler) {
        return [&s, handler](const Request &, const Json &body) {
            const QString user = sessionUserOf(s, body);
            if (user.isEmpty())
                return Response::json({{"message", "Session expired"}}, 401);
            return handler(user, body);
        };
    };
    actions.on(s, QStringLiteral("account"), QStringLiteral("INIT_EDIT"),
               signedIn([&edit](const QString &, const Json &) { return Response::json(edit.settings); }));
    actions.on(s, QStringLiteral("account"), QStringLiteral("GET_EDIT"),
               signedIn([&edit](const QString &user, const Json &) { return Response::json(edit.accountOf(user)); }));
    actions.on(s, QStringLiteral("account"), QStringLiteral("POST_UPDATE_MYACCOUNT"),
               signedIn([&s, &edit](const QString &user, const Json &body) {
                   const Json data = dataOf(body);
                   // Logged before any check, so updates that are refused below appear in the list
                   // too, with null standing for a missing data.
                   edit.updates.push_back(data);
                   if (!data.is_object())
                       return Response::json({{"message", "No changes"}}, 400);
                   // A new password needs the one the account has; a wrong
                   // one changes nothing at all.
                   CentralAccounts::Account *account = s.state<CentralAccounts>().find(user);
                   const bool newPassword = data.contains("new_password");
                   // Tested before anything is written, so a refusal leaves both the password and
                   // the profile unchanged. A user without a CentralAccounts entry cannot set a
                   // password, but can still change the rest.
                   if (newPassword && (!account || textOf(data, "old_password") != account->password))
                       return Response::json({{"message", "The old password is not right"}}, 400);
                   if (newPassword)
                       account->password = textOf(data, "new_password");
                   // Creates the sample record first when this user has none, so an update also
                   // works before the first GET_EDIT. The password keys in data are ignored by the
                   // merge.
                   applyAccountChanges(edit.accountOf(user), data);
                   return Response::json({{"result", "ok"}});
               }));
    actions.on(s, QStringLiteral("uploads"), QStringLiteral("SAVEAS_WALLPAPER"),
               signedIn([&edit](const QString &user, const Json &body) {
                   const Json data = dataOf(body);
                   edit.wallpapers.push_back(data);
                   // value would throw on data that is not an object, so the type is tested first.
                   // A missing file_id gives an empty id and ends in the 404 below.
                   const std::string id = data.is_object() ? data.value("file_id", std::string()) : std::string();
                   if (id.empty())
                       return Response::json({{"message", "No such file"}}, 404);
                   auto found = edit.accounts.find(user);
                   // Builds the address that the image route below understands: file id 42 is
                   // stored as "images/42.png". Only a record that already exists is changed.
                   if (found != edit.accounts.end())
                       found->second["profile"]["wallpaper"]["url"] = "images/" + id + ".png";
                   return Response::json({{"result", "ok"}});
               }));
    // The wallpaper's address ("images/<file id>.png" on the API server)
    // shows the drive's picture of that file.
    s.api().route("GET", QStringLiteral("/images/*"), [&s](const Request &request) {
        const QString name = request.params.value(QStringLiteral("*"));
        if (!name.endsWith(QLatin1String(".png")))
            return Response::notFound();
        // Drops the four characters of ".png", so "42.png" looks up the drive file "42".
        const QByteArray picture = drivePicture(s, name.chopped(4));
        // An unknown file and a file without a held picture both come back as empty bytes, so both
        // are answered with 404.
        return picture.isEmpty() ? Response::notFound() : Response::bytes(picture, QByteArrayLiteral("image/png"));
    });
});

} // namespace

// Inserts on first use and returns a reference into the map. std::map keeps its elements in place,
// so the reference stays valid while other users are added.
Json &CentralAccountEdit::accountOf(const QString &username)
{
    auto found = accounts.find(username);
    if (found == accounts.end())
        found = accounts.emplace(username, sampleAccount(username)).first;
    return found->second;
}

// Derives the personal fields from the user name alone, so the same name gives the same record
// each time: "demo" becomes "demo Sample" with the PayPal name "demo-pp". The nesting matches the
// paths that applyAccountChanges writes to, so the two have to change together.
Json CentralAccountEdit::sampleAccount(const QString &username)
{
    const std::string u = ss(username);
    // The JSON library reads a braced list as an object when each element is a pair starting with
    // a string. An element that breaks this pattern would turn its whole level into an array.
    return Json{{"roleId", "business"},
                {"claim_this_account", false},
                {"profile",
                 {{"name", {{"fullName", u + " Sample"}, {"firstName", u}, {"lastName", "Sample"}}},
                  {"address", {{"address", "1 Main Street"}, {"address2", ""}, {"city", "Springfield"}}},
                  {"company",
                   {{"name", "Sample Corp"},
                    {"job_title", "Engineer"},
                    {"address", {{"address", "2 Market Street"}, {"address2", "Suite 5"}}},
                    {"phone", {{"number", "5550001111"}, {"type", "work"}, {"verified", false}}},
                    {"email", {{"address", "office@quorvel.invalid"}, {"verified", false}}}}},
                  {"email", {{"address", u + "@quorvel.invalid"}, {"verified", true}}},
                  {"phone", {{"number", "5551234567"}, {"type", "mobile"}, {"verified", false}}},
                  {"photo", {{"name", "avatar"}, {"url", "images/" + u + ".png"}, {"verified", false}}},
                  {"wallpaper", {{"name", "wallpaper"}, {"url", ""}, {"verified", false}}}}},
                {"paypal", {{"username", u + "-pp"}}},
                {"zelle", {{"username", ""}}},
                {"venmo", {{"username", ""}}},
                {"applepay", {{"username", ""}}},
                {"googlepay", {{"username", ""}}},
                {"credit_card",
                 {{"type", "Visa"},
                  {"number", "4111111111111111"},
                  {"name", u + " Sample"},
                  {"expire", "12/30"},
                  {"code", "737"},
                  {"address", "1 Main Street"},
                  {"phone", "5551234567"},
                  {"email", u + "@quorvel.invalid"}}}};
}

} // namespace sim
