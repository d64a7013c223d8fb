#pragma once

#include "app/globals/httpAnswer.h"
#include "base/json_read.h"

#include <QUrl>

#include <QCoro/QCoroTask>

// The sign-in page's requests that are not the sign-in itself: the account
// service of the central API and the sign-in relays. Each gives up after
// common::accountTimeout, so that a server that never answers cannot hold
// the page.
namespace accountApi {

// POSTs body as JSON to the central API's "/api/account". Raises
// common::TransportError when no HTTP answer came.
[[nodiscard]] QCoro::Task<common::HttpAnswer> post(Json body);

// GET of url. Raises common::TransportError when no HTTP answer came.
[[nodiscard]] QCoro::Task<common::HttpAnswer> get(QUrl url);

} // namespace accountApi
