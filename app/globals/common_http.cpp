#include "app/globals/common.h"

#include "app/globals/joins.h"
#include "app/globals/process.h"
#include "app/models/sip/sipJoinModel.h"
#include "base/async.h"
#include "base/console.h"
#include "base/endpoints.h"
#include "base/json_read.h"

namespace common {

QCoro::Task<bool> httpQvPing(QString hostname)
{
    if (hostname.isEmpty() || Globals::isOffline())
        co_return false;

    bool ok = false;
    try {
        const QUrl url = Endpoints::pbx(hostname, QStringLiteral("/api"));
        if (!url.isValid())
            throw TransportError("not a host name");
        Json ping = Json::object();
        ping["type"] = "PING";
        const std::optional<HttpAnswer> answer = co_await withTimeout(postJson(url, std::move(ping)), pbxApiTimeout);
        // A time-out counts as status 500: not reachable.
        ok = answer && answer->status == 200;
    } catch (const std::exception &e) {
        print(QStringLiteral("399.1: httpQvPing(hostname= ") + hostname + QStringLiteral(", port= :8180)"));
        print(QStringLiteral("399.2: ex=") + QString::fromUtf8(e.what()));
        print(QStringLiteral("399.3: stacktrace="));
        ok = false;
    }
    if (auto *join = Globals::sip_joins.find(hostname))
        (*join)->pingOK = ok;
    co_return ok;
}

} // namespace common
