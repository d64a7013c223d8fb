#include "app/services/appStart.h"

#include "app/globals/common.h"
#include "base/async.h"
#include "base/endpoints.h"

#include <QNetworkRequest>

namespace appStart {

QCoro::Task<std::optional<common::HttpAnswer>> get(const char *userAgent, std::chrono::milliseconds timeout)
{
    QNetworkRequest request(Endpoints::api(QStringLiteral("/api/appstart")));
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("User-Agent", userAgent);
    co_return co_await withTimeout(common::send(std::move(request), QByteArrayLiteral("GET")), timeout);
}

} // namespace appStart
