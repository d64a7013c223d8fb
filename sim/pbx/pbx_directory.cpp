#include "sim/pbx/pbx_directory.h"

#include "sim/pbx/pbx_server.h"

namespace sim::pbx {

std::vector<Json> sampleDirectory(int count, int first)
{
    std::vector<Json> out;
    out.reserve(std::size_t(std::max(0, count)));
    for (int i = 0; i < count; ++i) {
        const QString number = QString::number(first + i);
        Json e = Json::object();
        e["number"] = ss(number);
        e["name"] = ss(QStringLiteral("User ") + number);
        e["username"] = ss(QStringLiteral("user") + number);
        e["photo"] = "";
        e["status"] = i % 2 == 0 ? "Reachable" : "Unavailable";
        e["isblocked"] = i % 10 == 9;
        e["aienabled"] = i % 7 == 6 ? "1" : "0";
        out.push_back(std::move(e));
    }
    return out;
}

Json setPresence(PbxServer &pbx, const QString &number, const QString &status)
{
    // Compared in place: a directory of thousands is scanned on every report.
    const std::string key = ss(number);
    for (Json &e : pbx.extensions) {
        const auto it = e.find("number");
        if (it != e.end() && it->is_string() && it->get_ref<const std::string &>() == key)
            e["status"] = ss(status);
    }
    return presenceFrame(number, status);
}

Json presenceFrame(const QString &number, const QString &status)
{
    return Json::object(
        {{"type", "CONTACT_STATUS"}, {"data", Json::object({{"Aor", ss(number)}, {"Contactstatus", ss(status)}})}});
}

} // namespace sim::pbx
