#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>

class QNetworkAccessManager;

namespace simtest {

// What a test client saw of one request.
struct Reply {
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    QByteArray contentType;
};

// One request through nam, ended by a transfer time-out.
[[nodiscard]] QCoro::Task<Reply> request(QNetworkAccessManager &nam, QByteArray method, QUrl url, QByteArray body = {},
                                         std::chrono::milliseconds timeout = std::chrono::seconds(10));

} // namespace simtest
