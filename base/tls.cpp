/*
 * Extends the process-wide set of trusted certificates and decides whether a certificate names a
 * host. installCaFile merges a PEM file into Qt's default TLS configuration, then runs the
 * listeners gathered by whenTrustChanges in the order they were added. certificateNamesHost brings
 * host and DNS names to one form (ASCII, lower case, no final dot) before it compares them, and
 * hostNameRefusal turns its answer into an error text.
 */
#include "base/tls.h"

#include "base/console.h"

#include <QHostAddress>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QUrl>

#include <algorithm>
#include <vector>

namespace tls {

namespace {

std::vector<std::function<void()>> &trustListeners()
{
    // Made on first use, so that a static of another file may add its listener before this file's
    // own statics are set up.
    static std::vector<std::function<void()>> listeners;
    return listeners;
}

QString withoutFinalDot(QString name)
{
    if (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    return name;
}

// One DNS name of a certificate against a host name, both in ASCII form.
bool dnsNameMatches(const QString &pattern, const QString &host)
{
    const bool wildcard = pattern.startsWith(QLatin1String("*."));
    const QString name =
        withoutFinalDot(QString::fromLatin1(QUrl::toAce(wildcard ? pattern.mid(2) : pattern))).toLower();
    // toAce gives an empty text for a name it cannot convert. It is refused here, since a host
    // that failed to convert is empty too and would compare equal.
    if (name.isEmpty())
        return false;
    if (!wildcard)
        return name == host;
    // "*.a.b" at least: a wildcard never stands for a whole registered domain.
    const QString rest = QLatin1Char('.') + name; // ".a.b"
    if (rest.count(QLatin1Char('.')) < 2)
        return false;
    // Just the first label is dropped: against "*.a.b" the host "x.a.b" leaves ".a.b" and matches,
    // while "x.y.a.b" leaves ".y.a.b" and does not.
    const qsizetype dot = host.indexOf(QLatin1Char('.'));
    return dot > 0 && host.mid(dot) == rest;
}

} // namespace

bool certificateNamesHost(const QSslCertificate &certificate, const QString &host)
{
    if (certificate.isNull() || host.isEmpty())
        return false;
    QString bare = host;
    // QHostAddress does not read the brackets of a URL, so "[::1]" has to become "::1" first.
    if (bare.startsWith(QLatin1Char('[')) && bare.endsWith(QLatin1Char(']')))
        bare = bare.mid(1, bare.size() - 2);
    const QHostAddress address(bare);
    const QString name = withoutFinalDot(QString::fromLatin1(QUrl::toAce(bare))).toLower();

    const auto alternatives = certificate.subjectAlternativeNames();
    const QList<QString> dnsNames = alternatives.values(QSsl::DnsEntry);
    const QList<QString> ipNames = alternatives.values(QSsl::IpAddressEntry);
    if (!dnsNames.isEmpty() || !ipNames.isEmpty()) {
        // An address is looked up among the IP entries alone: with DNS entries only, ipNames is
        // empty and the answer is false.
        if (!address.isNull()) {
            return std::any_of(ipNames.begin(), ipNames.end(), [&](const QString &ip) {
                return QHostAddress(ip).isEqual(address, QHostAddress::StrictConversion);
            });
        }
        return std::any_of(dnsNames.begin(), dnsNames.end(),
                           [&](const QString &dns) { return dnsNameMatches(dns, name); });
    }

    const QStringList commonNames = certificate.subjectInfo(QSslCertificate::CommonName);
    return std::any_of(commonNames.begin(), commonNames.end(), [&](const QString &cn) {
        if (!address.isNull())
            return QHostAddress(cn).isEqual(address, QHostAddress::StrictConversion);
        return dnsNameMatches(cn, name);
    });
}

QString hostNameRefusal(const QSslCertificate &certificate, const QString &host)
{
    if (certificateNamesHost(certificate, host))
        return {};
    return QStringLiteral("TLS: the certificate's names do not include ") + host;
}

void whenTrustChanges(std::function<void()> listener)
{
    trustListeners().push_back(std::move(listener));
}

bool installCaFile(const QString &path)
{
    const QList<QSslCertificate> certs = QSslCertificate::fromPath(path, QSsl::Pem);
    if (certs.isEmpty()) {
        print(QStringLiteral("TLS: no certificate in ") + path);
        return false;
    }
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    const QList<QSslCertificate> known = config.caCertificates();
    // Trusting a certificate again changes nothing, and the listeners' drop of
    // kept connections can stall (it waits for their thread to end).
    if (std::all_of(certs.begin(), certs.end(), [&](const QSslCertificate &c) { return known.contains(c); }))
        return true;
    config.addCaCertificates(certs);
    QSslConfiguration::setDefaultConfiguration(config);
    // The new default is already in place here, so a connection that a listener opens starts with
    // the larger set.
    for (const auto &listener : trustListeners())
        listener();
    return true;
}

bool installCaFromEnvironment()
{
    const QString path = qEnvironmentVariable("QUORVEL_CA_FILE");
    return path.isEmpty() || installCaFile(path);
}

} // namespace tls
