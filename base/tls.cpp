#include "base/tls.h"

#include "base/console.h"

#include <QSslCertificate>
#include <QSslConfiguration>

#include <algorithm>
#include <vector>

namespace tls {

namespace {

std::vector<std::function<void()>> &trustListeners()
{
    static std::vector<std::function<void()>> listeners;
    return listeners;
}

} // namespace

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
