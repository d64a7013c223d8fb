#pragma once

#include "base/json_read.h"

#include <QString>

// A drive folder. The system has exactly one, the images folder; the drive
// picker keeps its size and count up to date from each answer.
class DirectoryModel final {
public:
    static DirectoryModel images() { return DirectoryModel(); }

    // The five texts are always those of the images folder.
    [[nodiscard]] Json toJson() const
    {
        Json j = Json::object();
        j["id"] = "";
        j["name"] = "Images";
        j["path"] = "/images";
        j["parent_path"] = "/";
        j["content_type"] = "image";
        j["size"] = size;
        j["count"] = count;
        return j;
    }

    QString id;
    QString name = QStringLiteral("Images");
    QString path = QStringLiteral("/images");
    QString parent_path = QStringLiteral("/");
    QString content_type = QStringLiteral("image");
    qint64 size = 0;
    qint64 count = 0;

private:
    DirectoryModel() = default;
};
