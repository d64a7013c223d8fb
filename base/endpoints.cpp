#include "base/endpoints.h"

#include <QHostAddress>
#include <QRegularExpression>

namespace {

QString setting(const char *name, const char *fallback)
{
    QString value = qEnvironmentVariable(name);
    if (value.isEmpty())
        value = QString::fromLatin1(fallback);
    while (value.endsWith(QLatin1Char('/')))
        value.chop(1);
    return value;
}

QUrl join(const QString &base, const QString &path)
{
    return QUrl(base + path);
}

} // namespace

namespace Endpoints {

QString apiBase()
{
    return setting("QUORVEL_API_URL", "https://api.quorvel.invalid");
}
QString uploadsBase()
{
    return setting("QUORVEL_UPLOADS_URL", "https://uploads.quorvel.invalid");
}
QString webBase()
{
    return setting("QUORVEL_WEB_URL", "https://www.quorvel.invalid");
}
QString googleRelayBase()
{
    return setting("QUORVEL_GOOGLE_RELAY_URL", "https://google-relay.quorvel.invalid");
}
QString appleRelayBase()
{
    return setting("QUORVEL_APPLE_RELAY_URL", "https://apple-relay.quorvel.invalid");
}
QString appleAuthBase()
{
    return setting("QUORVEL_APPLE_AUTH_URL", "https://apple-auth.quorvel.invalid");
}

QString supportEmail()
{
    return setting("QUORVEL_SUPPORT_EMAIL", "support@quorvel.invalid");
}

QUrl api(const QString &path)
{
    return join(apiBase(), path);
}
QUrl uploads(const QString &path)
{
    return join(uploadsBase(), path);
}
QUrl web(const QString &path)
{
    return join(webBase(), path);
}
QUrl googleRelay(const QString &path)
{
    return join(googleRelayBase(), path);
}
QUrl appleRelay(const QString &path)
{
    return join(appleRelayBase(), path);
}
QUrl appleAuth(const QString &path)
{
    return join(appleAuthBase(), path);
}

int pbxPort()
{
    bool ok = false;
    const int port = qEnvironmentVariableIntValue("QUORVEL_PBX_PORT", &ok);
    return ok && port > 0 && port < 65536 ? port : 8180;
}

static QUrl pbxAddress(const QString &scheme, const QString &host, const QString &path)
{
    if (!isHostName(host))
        return {};
    QUrl url;
    url.setScheme(scheme);
    url.setHost(host);
    url.setPort(pbxPort());
    url.setPath(path);
    return url;
}

QUrl pbx(const QString &host, const QString &path)
{
    return pbxAddress(QStringLiteral("https"), host, path);
}
QUrl pbxWebSocket(const QString &host, const QString &path)
{
    return pbxAddress(QStringLiteral("wss"), host, path);
}

bool isHostName(const QString &text)
{
    if (text.isEmpty() || text.size() > 253)
        return false;
    // The address parser forgives what follows an address (a blank, a NUL and
    // more); a host is nothing but its name or address.
    static const QRegularExpression hostCharacters(QStringLiteral("^[A-Za-z0-9.:%-]+$"));
    if (!hostCharacters.match(text).hasMatch())
        return false;
    QHostAddress address;
    if (address.setAddress(text)) {
        // An IPv6 zone id is whatever follows '%', and the address parser
        // takes any text there: "fe80::1%x@h:1/p" would put a user, another
        // host and a port into every address built from it. Only a zone id
        // of letters and digits (an interface name or number) is a host's.
        const qsizetype zone = text.indexOf(QLatin1Char('%'));
        if (zone < 0)
            return true; // IPv4 or IPv6 literal
        static const QRegularExpression zoneId(QStringLiteral("^[A-Za-z0-9]+$"));
        return zoneId.match(text.mid(zone + 1)).hasMatch();
    }
    static const QRegularExpression label(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?$"));
    const QStringList labels = text.split(QLatin1Char('.'));
    for (const QString &part : labels) {
        if (!label.match(part).hasMatch())
            return false;
    }
    return true;
}

bool isReservedInvalid(const QString &host)
{
    QString name = host;
    if (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    return name.compare(QLatin1String("invalid"), Qt::CaseInsensitive) == 0 ||
           name.endsWith(QLatin1String(".invalid"), Qt::CaseInsensitive);
}

} // namespace Endpoints
