#include "tests/sipua/peer_tls.h"

#include "sim/ca/certificate_authority.h"
#include "tests/sipsupport/kamailio_fixture.h"

#include <QFile>
#include <QSslSocket>

PeerTls::PeerTls() : _ca(std::make_unique<sim::CertificateAuthority>()) {}

PeerTls::~PeerTls() = default;

bool PeerTls::listen(const std::function<bool(const QString &address, const QSslConfiguration &config)> &listen)
{
    for (int attempt = 0; attempt < 20 && _address.isEmpty(); ++attempt) {
        const QString address = sipsupport::randomLoopbackAddress();
        const sim::IssuedCertificate cert = _ca->issue(address);
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(cert.certificate());
        config.setPrivateKey(cert.key());
        config.setPeerVerifyMode(QSslSocket::VerifyNone); // the agent shows no certificate
        if (listen(address, config))
            _address = address;
    }
    if (_address.isEmpty())
        return false;
    _caFile = _dir.filePath(QStringLiteral("ca.pem"));
    QFile ca(_caFile);
    return ca.open(QIODevice::WriteOnly) && ca.write(_ca->caPem()) > 0;
}

QUrl PeerTls::url(quint16 port) const
{
    return QUrl(QStringLiteral("wss://%1:%2/ws").arg(_address).arg(port));
}
