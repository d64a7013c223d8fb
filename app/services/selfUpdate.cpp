#include "app/services/selfUpdate.h"

#include "app/globals/common.h"
#include "app/utils/versionNumber.h"
#include "base/endpoints.h"
#include "base/json_read.h"
#include "platform/installer/installer_launcher.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <QCoro/QCoroNetworkReply>

#include <memory>
#include <optional>
#include <string>

namespace selfUpdate {

namespace {

constexpr qint64 readBufferSize = 1024 * 1024;

void refuseUntrusted(const QUrl &url)
{
    if (!trustedSource(url))
        throw UpdateError("Not a trusted update address: " + url.toDisplayString().toStdString());
}

std::optional<QString> optionalText(const Json &obj, const char *key)
{
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return std::nullopt;
    return jr::textStrict(obj, key);
}

QNetworkRequest plainGet(const QUrl &url)
{
    QNetworkRequest request(url);
    // A redirect could lead off the update hosts: it counts as a failed answer.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    return request;
}

// "host:port" of an https address, host in lower case; empty without a host.
QString hostAndPort(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return {};
    return url.host().toLower() + QLatin1Char(':') + QString::number(url.port(443));
}

} // namespace

QStringList updateHosts()
{
    QStringList hosts;
    for (const QString &entry : qEnvironmentVariable("QUORVEL_UPDATE_HOSTS").split(QLatin1Char(','))) {
        const QString host = hostAndPort(QUrl(QStringLiteral("https://") + entry.trimmed(), QUrl::StrictMode));
        if (!host.isEmpty())
            hosts.append(host);
    }
    if (hosts.isEmpty())
        hosts.append(hostAndPort(QUrl(Endpoints::webBase())));
    return hosts;
}

bool trustedSource(const QUrl &url)
{
    return url.isValid() && url.scheme() == QLatin1String("https") && url.userInfo().isEmpty() &&
           updateHosts().contains(hostAndPort(url));
}

UpdateInfo readUpdateInfo(const QByteArray &body)
{
    const Json decoded = parseJson(body);
    const Json &obj = jr::object(decoded, "update description");
    UpdateInfo info;
    info.latestVersion = jr::textRequired(obj, "latest_version");
    info.releaseNotes = optionalText(obj, "release_notes");
    info.downloadUrl = optionalText(obj, "download_url");
    info.sha256 = optionalText(obj, "sha256");
    return info;
}

QCoro::Task<UpdateInfo> fetchUpdateInfo()
{
    const QUrl url = Endpoints::web(QStringLiteral("/downloads/check_updates.json"));
    refuseUntrusted(url);
    common::HttpAnswer answer;
    try {
        // Named first: g++ 12 destroys a temporary argument of co_await twice.
        QNetworkRequest request = plainGet(url);
        QByteArray verb = QByteArrayLiteral("GET");
        answer = co_await common::send(std::move(request), std::move(verb));
    } catch (const common::TransportError &e) {
        throw UpdateError(e.what());
    }
    if (answer.status != 200)
        throw UpdateError("Failed to fetch updates.json");
    try {
        co_return readUpdateInfo(answer.body);
    } catch (const JsonReadError &e) {
        throw UpdateError(e.what());
    }
}

bool isNewer(const QString &latest, const QString &current)
{
    try {
        return VersionNumber::parse(latest) > VersionNumber::parse(current);
    } catch (const VersionNumber::FormatError &e) {
        throw UpdateError(e.what());
    }
}

QCoro::Task<DownloadedFile> download(QUrl url, Progress progress)
{
    refuseUntrusted(url);
    std::unique_ptr<QNetworkReply> reply(common::network().get(plainGet(url)));
    // The network waits while a piece is not yet taken, so that the pieces
    // never pile up in the reply's own buffer.
    reply->setReadBufferSize(readBufferSize);
    // Kept off the coroutine's frame: the reply's handler reaches it between
    // resumptions. Whatever ends the download early (a failure, the caller
    // gone), nothing of a partial file stays.
    struct Receipt {
        ~Receipt()
        {
            file.reset();
            if (!kept && !folder.isEmpty())
                QDir(folder).removeRecursively();
        }
        bool kept = false;
        bool answered = false;
        int status = 0;
        qint64 expected = 0;
        qint64 received = 0;
        QString folder;
        std::unique_ptr<QFile> file;
        QCryptographicHash hash{QCryptographicHash::Sha256};
        std::optional<std::string> failure;
    };
    auto receipt = std::make_shared<Receipt>();
    QNetworkReply *r = reply.get();
    auto take = [receipt, r, progress] {
        if (receipt->failure)
            return;
        if (!receipt->answered) {
            const QVariant code = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            if (!code.isValid())
                return;
            receipt->answered = true;
            receipt->status = code.toInt();
            receipt->expected = r->header(QNetworkRequest::ContentLengthHeader).toLongLong();
            if (receipt->status == 200) {
                // QTemporaryDir makes its folder with mode 0700 and a random name.
                QTemporaryDir folder(QDir::temp().filePath(QStringLiteral("quorvel-update-XXXXXX")));
                if (!folder.isValid()) {
                    receipt->failure = "Cannot make a folder for the installer: " + folder.errorString().toStdString();
                    r->abort();
                    return;
                }
                folder.setAutoRemove(false);
                receipt->folder = folder.path();
                receipt->file = std::make_unique<QFile>(folder.filePath(platform::installerFileName()));
                if (!receipt->file->open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
                    !receipt->file->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
                    receipt->failure = "Cannot write the installer: " + receipt->file->errorString().toStdString();
                    r->abort();
                    return;
                }
            }
        }
        const QByteArray piece = r->readAll();
        if (receipt->status != 200 || piece.isEmpty())
            return;
        if (receipt->file->write(piece) != piece.size()) {
            receipt->failure = "Cannot write the installer: " + receipt->file->errorString().toStdString();
            r->abort();
            return;
        }
        receipt->hash.addData(piece);
        receipt->received += piece.size();
        if (progress)
            progress(receipt->received, receipt->expected);
    };
    QObject::connect(r, &QNetworkReply::readyRead, r, take);
    co_await qCoro(r).waitForFinished();
    take();
    if (receipt->failure)
        throw UpdateError(*receipt->failure);
    if (!receipt->answered)
        throw UpdateError(reply->errorString().toStdString());
    if (receipt->status != 200)
        throw UpdateError("Exception: Failed to download file: " + std::to_string(receipt->status));
    if (reply->error() != QNetworkReply::NoError)
        throw UpdateError(reply->errorString().toStdString());
    if (!receipt->file->flush()) {
        const std::string reason = receipt->file->errorString().toStdString();
        throw UpdateError("Cannot write the installer: " + reason);
    }
    receipt->file->close();
    receipt->kept = true;
    co_return DownloadedFile{receipt->file->fileName(), QString::fromLatin1(receipt->hash.result().toHex())};
}

bool digestMatches(const QString &digest, const QString &expected)
{
    return !digest.isEmpty() && digest == expected.toLower();
}

void makeRunnable(const DownloadedFile &file)
{
    if (!QFile::setPermissions(file.path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        throw UpdateError("Cannot make the installer runnable");
}

void discard(const DownloadedFile &file)
{
    if (!file.path.isEmpty())
        QDir(QFileInfo(file.path).absolutePath()).removeRecursively();
}

} // namespace selfUpdate
