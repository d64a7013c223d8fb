#include "app/services/accountApi.h"

#include "app/globals/common.h"
#include "base/endpoints.h"

#include <QNetworkRequest>

namespace accountApi {

QCoro::Task<common::HttpAnswer> post(Json body)
{
    co_return co_await common::postJson(Endpoints::api(QStringLiteral("/api/account")), std::move(body),
                                        common::accountTimeout);
}

QCoro::Task<common::HttpAnswer> get(QUrl url)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(static_cast<int>(common::accountTimeout.count()));
    co_return co_await common::send(std::move(request), QByteArrayLiteral("GET"));
}

} // namespace accountApi
