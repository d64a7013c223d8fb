#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace sim {

class Simulator;

// An area of the simulator (the central API, the picture store, the relays,
// the PBX servers, ...) puts its routes on the simulator's servers from its
// own source file, with no edit of the core:
//
//     static const sim::Area area("uploads/images", [](sim::Simulator &s) {
//         s.uploads().route("GET", QStringLiteral("/images/*"), ...);
//     });
//
// Simulator::start runs every area's installer, in the order of their names.
using AreaInstaller = std::function<void(Simulator &)>;

class Area final {
public:
    Area(const char *name, AreaInstaller install);
};

// Every registered area, sorted by name.
std::vector<std::pair<std::string, AreaInstaller>> registeredAreas();

} // namespace sim
