#include "app/services/multipartUpload.h"

#include "app/globals/common.h"

#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <QCoro/QCoroNetworkReply>

#include <memory>

MultipartUpload::MultipartUpload(QUrl url, QString fileField, QString filePath)
    : _url(std::move(url)), _fileField(std::move(fileField)), _filePath(std::move(filePath))
{
}

void MultipartUpload::addField(const QString &name, const QString &value)
{
    _fields.push_back({name, value});
}

void MultipartUpload::setHeader(const QByteArray &name, const QByteArray &value)
{
    _headers.append({name, value});
}

QString MultipartUpload::fileNameOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

QString MultipartUpload::fileName() const
{
    return fileNameOf(_filePath);
}

qint64 MultipartUpload::fileSize() const
{
    return QFileInfo(_filePath).size();
}

QByteArray MultipartUpload::quoted(const QString &text)
{
    QByteArray out;
    for (const char c : text.toUtf8()) {
        if (c == '"')
            out += "%22";
        else if (c == '\\')
            out += "%5C"; // a quoted-string reader takes a backslash as an escape of what follows
        else if (c == '\r')
            out += "%0D";
        else if (c == '\n')
            out += "%0A";
        else
            out += c;
    }
    return out;
}

QCoro::Task<common::HttpAnswer> MultipartUpload::send()
{
    auto *file = new QFile(_filePath);
    if (!file->open(QIODevice::ReadOnly)) {
        const std::string why = file->errorString().toStdString();
        delete file;
        throw common::TransportError("the file cannot be read: " + why);
    }

    auto multi = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
    file->setParent(multi.get());
    for (const Field &field : _fields) {
        QHttpPart part;
        part.setRawHeader(QByteArrayLiteral("Content-Disposition"), "form-data; name=\"" + quoted(field.name) + '"');
        part.setBody(field.value.toUtf8());
        multi->append(part);
    }
    QHttpPart filePart;
    filePart.setRawHeader(QByteArrayLiteral("Content-Disposition"),
                          "form-data; name=\"" + quoted(_fileField) + "\"; filename=\"" + quoted(fileName()) + '"');
    filePart.setRawHeader(QByteArrayLiteral("Content-Type"), _contentType);
    filePart.setBodyDevice(file);
    multi->append(filePart);

    QNetworkRequest request(_url);
    for (const auto &[name, value] : std::as_const(_headers))
        request.setRawHeader(name, value);
    if (_timeout.count() > 0)
        request.setTransferTimeout(static_cast<int>(_timeout.count()));

    std::unique_ptr<QNetworkReply> reply(common::network().post(request, multi.get()));
    // The parts (and the open file) live as long as the request reads from them.
    multi->setParent(reply.get());
    multi.release();
    co_await qCoro(reply.get()).waitForFinished();
    co_return common::answerOf(*reply, _timeout.count() > 0);
}
