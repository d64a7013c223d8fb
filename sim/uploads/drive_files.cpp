#include "sim/uploads/drive_files.h"

#include "sim/core/http.h"

#include "sim/central/central_actions.h"
#include "sim/core/area.h"
#include "sim/core/simulator.h"

namespace sim {

DriveFiles::DriveFiles()
{
    fill(25);
}

void DriveFiles::fill(int n)
{
    files.clear();
    for (int i = 1; i <= n; ++i) {
        File f;
        f.id = QString::number(i);
        f.name = QStringLiteral("file-%1.png").arg(i);
        f.size = 1000 + i;
        files.push_back(f);
    }
}

namespace {

Json fileJson(const DriveFiles::File &f)
{
    return Json{{"id", ss(f.id)},
                {"name", ss(f.name)},
                {"url", ss(f.url)},
                {"content_type", ss(f.contentType)},
                {"size", f.size}};
}

Json dataOf(const Json &body)
{
    auto it = body.find("data");
    return it != body.end() && it->is_object() ? *it : Json::object();
}

const Area driveFilesArea("uploads/drive", [](Simulator &sim) {
    CentralActions &actions = sim.state<CentralActions>();
    actions.on(sim, QStringLiteral("uploads"), QStringLiteral("INIT_FILEPICKER"), [](const Request &, const Json &) {
        return Response::json({{"doc_link", "/docs/drive"},
                               {"min_size", 1},
                               {"max_size", 50000000},
                               {"allowed_extensions", Json::array({"png", "jpg"})}});
    });
    actions.on(
        sim, QStringLiteral("uploads"), QStringLiteral("MORE_DB_FOLDER_FILES"),
        [&sim](const Request &, const Json &body) {
            const DriveFiles &drive = sim.state<DriveFiles>();
            const Json data = dataOf(body);
            const QString q = textOf(data, "q");
            const qint64 skip = data.value("skip", Json(0)).is_number_integer() ? data["skip"].get<qint64>() : 0;
            std::vector<const DriveFiles::File *> found;
            qint64 size = 0;
            for (const DriveFiles::File &f : drive.files) {
                if (q.isEmpty() || f.name.contains(q, Qt::CaseInsensitive)) {
                    found.push_back(&f);
                    size += f.size;
                }
            }
            if (skip >= qint64(found.size()))
                return Response::text(QByteArrayLiteral("[]"), 200, QByteArrayLiteral("application/json"));
            Json files = Json::array();
            for (qint64 i = skip; i < qint64(found.size()) && i < skip + drive.pageSize; ++i)
                files.push_back(fileJson(*found[std::size_t(i)]));
            return Response::json({{"files", files}, {"dir_info", {{"size", size}, {"count", qint64(found.size())}}}});
        });
    actions.on(
        sim, QStringLiteral("uploads"), QStringLiteral("DELETE_FILES"), [&sim](const Request &, const Json &body) {
            DriveFiles &drive = sim.state<DriveFiles>();
            const QStringList ids = textOf(dataOf(body), "selected_ids").split(QLatin1Char(','), Qt::SkipEmptyParts);
            std::erase_if(drive.files, [&ids](const DriveFiles::File &f) { return ids.contains(f.id); });
            Json files = Json::array();
            for (std::size_t i = 0; i < drive.files.size() && i < std::size_t(drive.pageSize); ++i)
                files.push_back(fileJson(drive.files[i]));
            return Response::json({{"files", files}});
        });

    sim.uploads().route("POST", QStringLiteral("/uploadmydrive"), [&sim](const Request &request) {
        DriveFiles &drive = sim.state<DriveFiles>();
        DriveFiles::Upload &upload = drive.uploads.emplace_back();
        const std::optional<std::vector<FormPart>> parts = parseFormData(request);
        if (!parts) {
            upload.status = 400;
            return Response::json({{"statusCode", 400}}, 400);
        }
        // Only the heads are kept: a file of 50 MB needs no second copy here.
        for (const FormPart &p : *parts) {
            FormPart head = p;
            if (p.filename) {
                upload.fileBytes = p.body.size();
                head.body.clear();
            }
            upload.parts.push_back(head);
        }
        upload.status = 200;
        DriveFiles::File f;
        f.id = QString::number(drive.files.size() + 1000);
        f.name = QStringLiteral("upload-%1").arg(f.id);
        f.url = sim.uploads().url() + QStringLiteral("/images/") + f.name;
        f.size = upload.fileBytes;
        drive.files.push_back(f);
        return Response::json({{"statusCode", 200}, {"data", {{"url", ss(f.url)}}}});
    });
});

} // namespace

} // namespace sim
