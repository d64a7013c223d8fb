#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <optional>

// The app's one way to download a picture: an http or https address with a
// host, status 200, and at most maxBytes read as they arrive; the download
// is aborted as soon as more comes, so that a slow or hostile server cannot
// fill memory.
namespace pictureFetch {

// More than this is not a picture the app shows.
inline constexpr qint64 maxBytes = 25 * 1024 * 1024;

// Whether an address is one the app fetches pictures from.
[[nodiscard]] bool fetchable(const QUrl &url);

enum class Body { keep, drop };

// The picture's bytes (empty with Body::drop, which only checks that a
// picture is there), or none when it could not be fetched. When owner is set
// and goes away, the download is aborted and the result is none.
[[nodiscard]] QCoro::Task<std::optional<QByteArray>> get(QUrl url, Body body = Body::keep,
                                                         QPointer<QObject> owner = {});

// The avatars' picture at address, read whole (a 10 s transfer time-out) and
// scaled down to keptSide when larger; a null image for a status other than
// 200 or a body over maxBytes. Raises common::TransportError when no HTTP
// answer came.
[[nodiscard]] QCoro::Task<QImage> image(QString address, qint64 maxBytes, int keptSide);

} // namespace pictureFetch
