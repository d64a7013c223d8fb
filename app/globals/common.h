#pragma once

class QNetworkAccessManager;

namespace common {

// The app's one HTTP client.
QNetworkAccessManager &network();

} // namespace common
