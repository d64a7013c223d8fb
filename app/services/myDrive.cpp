#include "app/services/myDrive.h"

#include "app/globals/common.h"
#include "app/globals/session.h"
#include "app/models/sessionModel.h"
#include "app/services/multipartUpload.h"
#include "base/async.h"
#include "base/console.h"
#include "base/endpoints.h"
#include "base/json_read.h"

#include <QFileInfo>

namespace myDrive {

namespace {

Json result(int statusCode, const QString &message)
{
    Json r = Json::object();
    r["statusCode"] = statusCode;
    r["message"] = ss(message);
    return r;
}

Json dirData(const DirectoryModel &dir)
{
    Json data = Json::object();
    data["dir_path"] = ss(dir.path);
    return data;
}

std::vector<FileModel> filesOf(const Json &obj)
{
    std::vector<FileModel> files;
    auto it = obj.find("files");
    if (it != obj.end() && it->is_array()) {
        for (const Json &item : *it)
            files.push_back(FileModel::fromJson(item));
    }
    return files;
}

} // namespace

QCoro::Task<Answer> post(QString action, Json data)
{
    Json body = Json::object();
    body["action"] = ss(action);
    body["session"] = Globals::session->toJson();
    body["data"] = std::move(data);
    // Named first: g++ 12 destroys a temporary argument of co_await twice.
    QUrl url = Endpoints::api(QStringLiteral("/api/uploads"));
    const common::HttpAnswer answer = co_await common::postJson(std::move(url), std::move(body));
    co_return Answer{answer.status, answer.body};
}

QCoro::Task<MyDriveFilePickerSettings> initFilePicker(DirectoryModel dir)
{
    MyDriveFilePickerSettings settings = MyDriveFilePickerSettings::empty();
    try {
        const Answer answer = co_await post(QStringLiteral("INIT_FILEPICKER"), dirData(dir));
        if (answer.status == 200) {
            const Json decoded = parseJson(answer.body);
            if (!decoded.is_null())
                settings = MyDriveFilePickerSettings::fromJson(decoded);
        }
    } catch (const std::exception &e) {
        print(QStringLiteral("exception: ") + QString::fromUtf8(e.what()));
    }
    co_return settings;
}

FolderPage readFolderPage(const QByteArray &body)
{
    FolderPage page;
    if (body == "[]")
        return page;
    const Json decoded = parseJson(body);
    const Json &obj = jr::object(decoded, "folder page");
    page.files = filesOf(obj);
    auto info = obj.find("dir_info");
    if (info != obj.end() && info->is_object()) {
        if (info->contains("size"))
            page.size = jr::intRequired(*info, "size");
        if (info->contains("count"))
            page.count = jr::intRequired(*info, "count");
    }
    return page;
}

QCoro::Task<std::optional<FolderPage>> moreFolderFiles(DirectoryModel dir, QString q, qint64 skip)
{
    try {
        Json data = dirData(dir);
        data["q"] = ss(q);
        data["skip"] = skip;
        const Answer answer = co_await post(QStringLiteral("MORE_DB_FOLDER_FILES"), std::move(data));
        if (answer.status == 200)
            co_return readFolderPage(answer.body);
    } catch (const std::exception &) {
        // A failed page leaves the list as it is, silently.
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<std::vector<FileModel>>> deleteFiles(DirectoryModel dir, QStringList selectedIds)
{
    try {
        Json data = dirData(dir);
        data["selected_ids"] = ss(selectedIds.join(QLatin1Char(',')));
        const Answer answer = co_await post(QStringLiteral("DELETE_FILES"), std::move(data));
        if (answer.status != 200) {
            print(QStringLiteral("DELETE_FILES: status ") + QString::number(answer.status));
            co_return std::nullopt;
        }
        if (answer.body == "[]")
            co_return std::vector<FileModel>{};
        const Json decoded = parseJson(answer.body);
        co_return filesOf(jr::object(decoded, "delete answer"));
    } catch (const std::exception &e) {
        print(QStringLiteral("DELETE_FILES: ") + QString::fromUtf8(e.what()));
    }
    co_return std::nullopt;
}

QCoro::Task<Json> uploadFile(QString localPath, MyDriveFilePickerSettings settings)
{
    try {
        MultipartUpload upload(Endpoints::uploads(QStringLiteral("/uploadmydrive")), QStringLiteral("uploadfile"),
                               localPath);
        const qint64 size = upload.fileSize();
        if (size > settings.max_size)
            co_return result(500, QStringLiteral("Max file size is ") + QString::number(settings.max_size));
        if (size == 0)
            co_return result(500, QStringLiteral("File is empty"));
        upload.setHeader(QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json"));
        // These values are the same whatever the folder is.
        upload.addField(QStringLiteral("src"), QStringLiteral("mydrive"));
        upload.addField(QStringLiteral("dir"), QStringLiteral("/images"));
        upload.addField(QStringLiteral("content_type"), QStringLiteral("image"));
        upload.addField(QStringLiteral("sessionId"), Globals::session->sessionId);
        upload.addField(QStringLiteral("username"), Globals::session->user.username);
        const common::HttpAnswer answer = co_await upload.send();
        if (answer.status != 200) {
            print(QStringLiteral("Upload failed: status ") + QString::number(answer.status));
            co_return result(500, QStringLiteral("Server error. Please try again later."));
        }
        // Only logged: the caller does not wait for it.
        const QByteArray body = answer.body;
        QTimer::singleShot(0, [body] {
            const Json decoded = parseJsonOrDiscarded(body);
            if (decoded.is_object() && decoded.contains("data") && decoded["data"].is_object() &&
                decoded["data"].contains("url"))
                print(QStringLiteral("Uploaded: ") + jr::toText(decoded["data"]["url"]));
        });
        co_return result(200, QString());
    } catch (const std::exception &e) {
        print(QStringLiteral("324: ") + QString::fromUtf8(e.what()));
    }
    co_return result(500, QStringLiteral("There was an error processing your request. Admin has been notified. "
                                         "Please try again later or email ") +
                              Endpoints::supportEmail());
}

} // namespace myDrive
