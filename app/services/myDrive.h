#pragma once

#include "app/models/directoryModel.h"
#include "app/models/fileModel.h"
#include "app/models/myDriveFilePickerSettings.h"
#include "base/json_read.h"

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

// The personal drive: the uploads actions of the central API and the drive
// upload of the upload server.
namespace myDrive {

// POST {"action", "session", "data"} to "/api/uploads" (no time-out); the
// HTTP status and the body as it came. Raises common::TransportError when no
// answer came.
struct Answer {
    int status = 0;
    QByteArray body;
};
[[nodiscard]] QCoro::Task<Answer> post(QString action, Json data);

// INIT_FILEPICKER: the settings, loaded only from a 200 answer read without
// a type error.
[[nodiscard]] QCoro::Task<MyDriveFilePickerSettings> initFilePicker(DirectoryModel dir);

// One page of MORE_DB_FOLDER_FILES: the files and the folder's size and count
// as the answer gave them (each may be absent). "[]" is a page without files.
struct FolderPage {
    std::vector<FileModel> files;
    std::optional<qint64> size;
    std::optional<qint64> count;
};
[[nodiscard]] FolderPage readFolderPage(const QByteArray &body);
// None for a status other than 200 or any failure: the list stays as it is.
[[nodiscard]] QCoro::Task<std::optional<FolderPage>> moreFolderFiles(DirectoryModel dir, QString q, qint64 skip);
// DELETE_FILES: the files that remain; none for a status other than 200.
[[nodiscard]] QCoro::Task<std::optional<std::vector<FileModel>>> deleteFiles(DirectoryModel dir,
                                                                             QStringList selectedIds);

// Uploads a local file to "/uploadmydrive": {"statusCode", "message"}, with
// the refusals checked before anything is sent (too large, empty).
[[nodiscard]] QCoro::Task<Json> uploadFile(QString localPath, MyDriveFilePickerSettings settings);

} // namespace myDrive
