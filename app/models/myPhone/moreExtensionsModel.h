#pragma once

#include "app/models/myPhone/extensionModel.h"

#include <optional>
#include <string>
#include <vector>

// One page of a PBX's extension directory.
class MoreExtensionsModel final {
public:
    // The page must carry "total" and "page_num" as integers; throws JsonReadError otherwise.
    static MoreExtensionsModel fromJson(const Json &json);

    // Reads a page while its text is parsed: take() is handed each element
    // of "data"."items" (parseJsonTakingList), page() then reads the rest of
    // the page and gives what fromJson would have given for the whole.
    class Reader final {
    public:
        void take(Json &element, std::size_t index);
        // Throws JsonReadError as fromJson does.
        MoreExtensionsModel page(const Json &json);

    private:
        std::vector<ExtensionModel> _items;
        // The first element that did not read, held until page().
        std::optional<std::string> _error;
    };

    // Applies one presence report ("Aor", "Contactstatus") to the first item
    // of that number. Never throws: a failure is printed and changes nothing.
    void updateStatus(const Json &data);

    std::vector<ExtensionModel> items;
};
