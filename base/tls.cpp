#include "base/tls.h"

#include "base/console.h"

#include <QSslCertificate>
#include <QSslConfiguration>

namespace tls {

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
    return true;
}

bool installCaFromEnvironment()
{
    const QString path = qEnvironmentVariable("QUORVEL_CA_FILE");
    return path.isEmpty() || installCaFile(path);
}

} // namespace tls
