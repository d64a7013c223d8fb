#pragma once

#include "app/globals/httpAnswer.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <vector>

// One multipart/form-data POST of a file from disk with a few text fields,
// as the upload server takes the account picture and the drive's files.
// The file is streamed from disk as the request goes out, never read into
// memory whole.
class MultipartUpload final {
public:
    struct Field {
        QString name;
        QString value;
    };

    MultipartUpload(QUrl url, QString fileField, QString filePath);

    // A text field; the fields go out in the order added, before the file.
    void addField(const QString &name, const QString &value);
    void setHeader(const QByteArray &name, const QByteArray &value);
    // Gives up after this long (none by default).
    void setTimeout(std::chrono::milliseconds timeout) { _timeout = timeout; }
    void setContentType(const QByteArray &contentType) { _contentType = contentType; }

    // The file's name as its part header carries it: the text after the last
    // "/" of the path (the whole path without one).
    [[nodiscard]] QString fileName() const;
    [[nodiscard]] qint64 fileSize() const;

    // Sends the request and waits for the whole answer. Raises
    // common::TransportError when the file cannot be read or no HTTP answer
    // came.
    [[nodiscard]] QCoro::Task<common::HttpAnswer> send();

    // A name or file name inside a part header's quotes: '"', '\\', CR and LF
    // are percent-encoded, so that no name can end the header or add one.
    static QByteArray quoted(const QString &text);
    static QString fileNameOf(const QString &path);

private:
    QUrl _url;
    QString _fileField;
    QString _filePath;
    QByteArray _contentType = QByteArrayLiteral("application/octet-stream");
    std::vector<Field> _fields;
    QList<QPair<QByteArray, QByteArray>> _headers;
    std::chrono::milliseconds _timeout{0};
};
