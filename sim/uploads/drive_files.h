#pragma once

#include "sim/uploads/multipart_form.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace sim {

// The personal drive's images folder: the uploads actions of the central API
// ("/api/uploads": INIT_FILEPICKER, MORE_DB_FOLDER_FILES, DELETE_FILES) and
// the upload server's "/uploadmydrive". Tests change it through
// Simulator::state<DriveFiles>().
struct DriveFiles {
    struct File {
        QString id;
        QString name;
        QString url;
        QString contentType = QStringLiteral("image");
        qint64 size = 0;
    };
    struct Upload {
        int status = 0;
        std::vector<FormPart> parts; // as they arrived, in order
        qint64 fileBytes = 0;
    };

    DriveFiles();
    // n sample files "file-1.png" ... with ids "1" ...
    void fill(int n);

    std::vector<File> files;
    // Files a MORE_DB_FOLDER_FILES answer holds at most.
    int pageSize = 10;
    std::vector<Upload> uploads;
};

} // namespace sim
