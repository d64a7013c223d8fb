#include "app/services/hotelApi.h"

#include "app/globals/common.h"
#include "app/models/sip/pbxRequest.h"

namespace hotelApi {

QCoro::Task<Json> request(const char *action, std::optional<Json> data)
{
    co_return co_await common::httpApi(QStringLiteral("hotel"), pbxRequest::apiBody(action, std::move(data)));
}

QCoro::Task<common::ApiOutcome> requestOutcome(const char *action, Json data)
{
    co_return co_await common::httpApiOutcome(QStringLiteral("hotel"), pbxRequest::apiBody(action, std::move(data)));
}

} // namespace hotelApi
