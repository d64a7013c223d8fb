#pragma once

#include "app/models/myPhone/extensionModel.h"

#include <vector>

// One page of a PBX's extension directory.
class MoreExtensionsModel final {
public:
    // The page must carry "total" and "page_num" as integers; throws JsonReadError otherwise.
    static MoreExtensionsModel fromJson(const Json &json);

    // Applies one presence report ("Aor", "Contactstatus") to the first item
    // of that number. Never throws: a failure is printed and changes nothing.
    void updateStatus(const Json &data);

    std::vector<ExtensionModel> items;
};
