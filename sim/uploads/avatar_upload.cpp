/*
 * Takes avatar uploads on the simulator's upload server: each request is logged with its outcome,
 * checked against the sessions of the central accounts and, if it passes, its picture is stored
 * for the image address that is returned.
 */
#include "sim/uploads/avatar_upload.h"

#include "sim/central/accounts.h"
#include "sim/core/area.h"
#include "sim/core/simulator.h"
#include "sim/uploads/upload_images.h"

namespace sim {

namespace {

// The first part of that name wins. The pointer leads into the given vector, which has to outlive
// it.
const FormPart *partNamed(const std::vector<FormPart> &parts, const QString &name)
{
    for (const FormPart &p : parts) {
        if (p.name == name)
            return &p;
    }
    return nullptr;
}

const Area avatarUploadArea("uploads/avatar", [](Simulator &sim) {
    sim.uploads().route("POST", QStringLiteral("/api/uploadmyavatar"), [&sim](const Request &request) {
        auto &uploads = sim.state<AvatarUploads>().uploads;
        // Added before any check, so a refused upload is logged too, with the status it got.
        AvatarUploads::Upload &upload = uploads.emplace_back();
        upload.contentType = request.header("Content-Type");
        const std::optional<std::vector<FormPart>> parts = parseFormData(request);
        if (!parts) {
            upload.status = 400;
            return Response::json({{"statusCode", 400}, {"error", "not multipart/form-data"}}, 400);
        }
        upload.parts = *parts;
        const FormPart *session = partNamed(*parts, QStringLiteral("sessionId"));
        const FormPart *user = partNamed(*parts, QStringLiteral("username"));
        const FormPart *file = partNamed(*parts, QStringLiteral("uploadfile"));
        const auto &sessions = sim.state<CentralAccounts>().sessions;
        // A missing "sessionId" part becomes the same end iterator as an unknown session, so one
        // comparison covers both.
        const auto held = session ? sessions.constFind(QString::fromUtf8(session->body)) : sessions.cend();
        // The end check has to come before held is read. The file part also needs a filename; a
        // plain form field called "uploadfile" is refused with 401.
        if (held == sessions.cend() || !user || held->username != QString::fromUtf8(user->body) || !file ||
            !file->filename) {
            upload.status = 401;
            return Response::json({{"statusCode", 401}}, 401);
        }
        // Stored under the session's user name, which the returned address repeats: user "ann"
        // gives "ann.png" and "/images/ann.png".
        sim.state<UploadImages>().pictures.insert(held->username + QStringLiteral(".png"), file->body);
        upload.status = 200;
        return Response::json(
            {{"statusCode", 200}, {"url", ss(QStringLiteral("/images/") + held->username + QStringLiteral(".png"))}});
    });
});

} // namespace

} // namespace sim
