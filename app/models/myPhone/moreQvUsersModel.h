#pragma once

#include "app/models/myPhone/qvUserModel.h"

#include <vector>

// One page of a PBX's users.
class MoreQvUsersModel final {
public:
    // The page must carry "total" and "page_num" as integers; throws JsonReadError otherwise.
    static MoreQvUsersModel fromJson(const QString &hostname, const Json &json);

    std::vector<QvUserModel> items;
};
