#include "sim/core/area.h"

#include <algorithm>

namespace sim {

namespace {

std::vector<std::pair<std::string, AreaInstaller>> &registry()
{
    static std::vector<std::pair<std::string, AreaInstaller>> areas;
    return areas;
}

} // namespace

Area::Area(const char *name, AreaInstaller install)
{
    registry().emplace_back(name, std::move(install));
}

std::vector<std::pair<std::string, AreaInstaller>> registeredAreas()
{
    auto areas = registry();
    std::stable_sort(areas.begin(), areas.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    return areas;
}

} // namespace sim
