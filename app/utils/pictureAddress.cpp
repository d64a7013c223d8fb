#include "app/utils/pictureAddress.h"

#include "base/endpoints.h"

#include <QUrl>

namespace {

QString segment(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

} // namespace

namespace pictureAddress {

QString ofUser(const QString &username)
{
    return Endpoints::uploads(QStringLiteral("/images/") + segment(username) + QStringLiteral(".png"))
        .toString(QUrl::FullyEncoded);
}

QString ofExtension(const QString &host, const QString &number)
{
    QUrl url = Endpoints::pbx(host, QString());
    if (!url.isValid())
        return {};
    url.setPath(QStringLiteral("/images/exten-") + segment(number) + QStringLiteral(".png"), QUrl::TolerantMode);
    return url.toString(QUrl::FullyEncoded);
}

QString noImage()
{
    return Endpoints::uploads(QStringLiteral("/images/no-image-profile.jpg")).toString(QUrl::FullyEncoded);
}

} // namespace pictureAddress
