#include "sim/pbx/pbx_call_records.h"

#include "sim/core/http.h"

#include <algorithm>

namespace sim::pbx {

namespace {

bool missed(const Json &record, const QString &own)
{
    return textOf(record, "disposition") != QLatin1String("ANSWERED") &&
           (own.isEmpty() || textOf(record, "dst") == own);
}

} // namespace

Json answerCallRecords(const std::vector<Json> &records, const Json &request, int rowsPerPage, const QString &own)
{
    const QString group = textOf(request, "g");
    const auto perPage = static_cast<std::size_t>(std::max(1, rowsPerPage));
    Json rows = Json::array();
    Json answer = Json::object({{"statusCode", 200}});
    if (group == QLatin1String("RECENTS") || group == QLatin1String("MISSED")) {
        const bool missedOnly = group == QLatin1String("MISSED");
        for (const Json &r : records) {
            if (rows.size() == perPage)
                break;
            if (!missedOnly || missed(r, own))
                rows.push_back(r);
        }
    } else if (group == QLatin1String("ALL")) {
        const qint64 page = std::max<qint64>(1, request.value("pagenum", 1));
        const std::size_t total = records.size();
        const std::size_t pages = (total + perPage - 1) / perPage;
        for (std::size_t i = std::size_t(page - 1) * perPage; i < total && rows.size() < perPage; ++i)
            rows.push_back(records[i]);
        answer["total"] = total;
        answer["pagenum"] = page;
        answer["pagecount"] = pages;
        answer["rowsperpage"] = perPage;
    } else {
        return Json::object({{"statusCode", 400}});
    }
    answer["data"] = std::move(rows);
    return answer;
}

std::vector<Json> sampleCallRecords(int count, const QString &own, const QDateTime &newest)
{
    std::vector<Json> out;
    out.reserve(std::size_t(std::max(0, count)));
    for (int i = 0; i < count; ++i) {
        const QString peer = QString::number(2000 + i % 100);
        const bool outgoing = i % 2 == 0;
        const bool missed = i % 3 == 2;
        const QString date = newest.addSecs(-60LL * i).toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        const QString peerUser = QStringLiteral("peer") + peer;
        const QString peerName = QStringLiteral("Peer ") + peer;
        Json r = Json::object();
        r["calldate"] = ss(date);
        r["clid"] = ss(QStringLiteral("\"%1\" <%2>").arg(outgoing ? own : peerName, outgoing ? own : peer));
        r["src"] = ss(outgoing ? own : peer);
        r["dst"] = ss(outgoing ? peer : own);
        r["duration"] = missed ? 0 : i * 7;
        r["billsec"] = missed ? 0 : i * 7;
        r["disposition"] = missed ? "NO ANSWER" : "ANSWERED";
        r["uniqueid"] = ss(QStringLiteral("1700000000.%1").arg(i));
        r["isvideocall"] = i % 5 == 0;
        r["imageurl"] = "";
        r["src_username"] = ss(outgoing ? QString() : peerUser);
        r["src_name"] = ss(outgoing ? QString() : peerName);
        r["dst_username"] = ss(outgoing ? peerUser : QString());
        r["dst_name"] = ss(outgoing ? peerName : QString());
        out.push_back(std::move(r));
    }
    return out;
}

} // namespace sim::pbx
