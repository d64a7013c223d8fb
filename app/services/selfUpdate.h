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
// only over https from a host of the update hosts; a download streams into a
// file of a fresh folder that only this user can enter, its digest worked
// out as it arrives, and the file is made runnable only once that digest
// matches.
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

// A downloaded installer: the file, readable and writable by this user only
// and not yet runnable, in a folder of its own; and the SHA-256 of its bytes
// as lower-case hexadecimal text.
struct DownloadedFile {
    QString path;
    QString sha256;
};

// GETs the installer into a file under the platform's installer file name,
// in a fresh 0700 folder of the temporary folder made once the answer is a
// 200. Raises UpdateError "Exception: Failed to download file: <status>" for
// a status other than 200 (a redirect is not followed), and with the reason
// for a refused address, a transport failure or a file that cannot be
// written; the folder is gone then.
[[nodiscard]] QCoro::Task<DownloadedFile> download(QUrl url, Progress progress);

// Whether a digest (lower-case hexadecimal) equals expected in any letter case.
[[nodiscard]] bool digestMatches(const QString &digest, const QString &expected);

// Makes a downloaded file runnable by this user only. Raises UpdateError when it cannot.
void makeRunnable(const DownloadedFile &file);

// Removes a downloaded file with its folder.
void discard(const DownloadedFile &file);

} // namespace selfUpdate
