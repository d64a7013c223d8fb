#include "app/models/myDriveFilePickerSettings.h"

#include "base/console.h"

MyDriveFilePickerSettings MyDriveFilePickerSettings::fromJson(const Json &json)
{
    MyDriveFilePickerSettings settings;
    try {
        const Json &obj = jr::object(json, "file picker settings");
        // Read and type-checked, not kept: the picker does not use them.
        (void)jr::textLenient(obj, "doc_link");
        (void)jr::intStrict(obj, "min_size");
        (void)jr::intStrict(obj, "max_size");
        (void)jr::textLenient(obj, "doc_link");
        (void)jr::list(obj, "allowed_extensions", [](const Json &item) { return jr::toText(item); });
        settings.loaded = true;
    } catch (const std::exception &e) {
        print(QStringLiteral("826: ") + QString::fromUtf8(e.what()));
    }
    return settings;
}
