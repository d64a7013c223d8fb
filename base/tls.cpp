#include "base/tls.h"

#include "base/console.h"

#include <QSslCertificate>
#include <QSslConfiguration>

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
