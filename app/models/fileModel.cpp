#include "app/models/fileModel.h"

#include "base/console.h"

FileModel FileModel::fromJson(const Json &json)
{
    FileModel f;
    try {
        const Json &obj = jr::object(json, "file");
        f.id = jr::textLenient(obj, "id");
        f.name = jr::textLenient(obj, "name");
        f.url = jr::textLenient(obj, "url");
        f.content_type = jr::textLenient(obj, "content_type");
        f.size = jr::intStrict(obj, "size");
    } catch (const std::exception &e) {
        print(QStringLiteral("230: ex: ") + QString::fromUtf8(e.what()));
    }
    return f;
}
