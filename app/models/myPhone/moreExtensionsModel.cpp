#include "app/models/myPhone/moreExtensionsModel.h"

#include "base/console.h"

MoreExtensionsModel MoreExtensionsModel::fromJson(const Json &json)
{
    const Json &obj = jr::object(json, "extensions page");
    jr::intRequired(obj, "total");
    jr::intRequired(obj, "page_num");
    MoreExtensionsModel page;
    page.items = jr::list(obj, "items", &ExtensionModel::fromJson);
    return page;
}

void MoreExtensionsModel::updateStatus(const Json &data)
{
    if (items.empty())
        return;
    try {
        const Json &obj = jr::object(data, "presence report");
        const QString aor = jr::textAlways(obj, "Aor");
        for (ExtensionModel &item : items) {
            if (item.number == aor) {
                item.status = jr::textAlways(obj, "Contactstatus");
                return;
            }
        }
    } catch (const std::exception &e) {
        print(QStringLiteral("91: ") + QString::fromUtf8(e.what()));
    }
}
