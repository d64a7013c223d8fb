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

void MoreExtensionsModel::Reader::take(Json &element, std::size_t index)
{
    // A second "items" in the same page replaces the first, as in the parsed value.
    if (index == 0) {
        _items.clear();
        _error.reset();
    }
    if (_error)
        return;
    try {
        _items.push_back(ExtensionModel::fromJson(element));
    } catch (const std::exception &e) {
        _error = e.what();
    }
}

MoreExtensionsModel MoreExtensionsModel::Reader::page(const Json &json)
{
    const Json &obj = jr::object(json, "extensions page");
    jr::intRequired(obj, "total");
    jr::intRequired(obj, "page_num");
    const auto it = obj.find("items");
    if (it == obj.end() || it->is_null())
        return {};
    if (!it->is_array())
        throw JsonReadError("\"items\" is not a list");
    if (_error)
        throw JsonReadError(*_error);
    // Elements that were not handed out are read from the value itself.
    if (_items.size() != it->size())
        return fromJson(json);
    MoreExtensionsModel page;
    page.items = std::move(_items);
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
