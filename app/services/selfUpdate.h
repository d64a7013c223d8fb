#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <stdexcept>

// The update check and the installer download of the about page. Both fetch
// only over https from a host of the update hosts; a download is held in
// memory, compared with its digest and only then written, into a fresh
// folder that only this user can enter.
namespace selfUpdate {

// A failure whose text the about page shows as it is.
class UpdateError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "/downloads/check_updates.json" of the web site.
struct UpdateInfo {
    QString latestVersion;
    std::optional<QString> releaseNotes;
    std::optional<QString> downloadUrl;
    std::optional<QString> sha256;
};

// QUORVEL_UPDATE_HOSTS ("host" or "host:port" entries separated by ",", 443
// when no port is given): where updates come from, as "host:port"; by
// default the web site's own host and port.
[[nodiscard]] QStringList updateHosts();
// An https address on one of the update hosts, at its port.
[[nodiscard]] bool trustedSource(const QUrl &url);

// GETs the check file. Raises UpdateError with "Failed to fetch
// updates.json" for a status other than 200, with the reason for a refused
// address, a transport failure, a body that is not JSON or a value of the
// wrong type ("latest_version" must be text; the others text or null).
[[nodiscard]] QCoro::Task<UpdateInfo> fetchUpdateInfo();
[[nodiscard]] UpdateInfo readUpdateInfo(const QByteArray &body);

// Whether latest is a higher version than current; raises UpdateError when
// either is not a version number.
[[nodiscard]] bool isNewer(const QString &latest, const QString &current);

// Called after every received piece: the bytes so far and the expected
// length (0 when the answer gave none).
using Progress = std::function<void(qint64 received, qint64 expected)>;

// GETs the installer into memory. Raises UpdateError "Exception: Failed to
// download file: <status>" for a status other than 200 (a redirect is not
// followed), and with the reason for a refused address or a transport failure.
[[nodiscard]] QCoro::Task<QByteArray> download(QUrl url, Progress progress);

// The SHA-256 of bytes, as lower-case hexadecimal text, equal to expected
// in any letter case.
[[nodiscard]] bool digestMatches(const QByteArray &bytes, const QString &expected);

// Writes bytes under the platform's installer file name into a fresh 0700
// folder of the temporary folder, the file readable and runnable by this
// user only; the path of the file. Raises UpdateError when it cannot.
[[nodiscard]] QString writeInstaller(const QByteArray &bytes);

} // namespace selfUpdate
