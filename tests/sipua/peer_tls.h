#pragma once

#include <QSslConfiguration>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include <functional>
#include <memory>

namespace sim {
class CertificateAuthority;
}

// The TLS side of a peer played by a test: a random loopback address, a
// certificate for it from a CA of its own, and that CA in a file for the
// agent to trust (tls::installCaFile).
class PeerTls final {
public:
    PeerTls();
    ~PeerTls();
    PeerTls(const PeerTls &) = delete;
    PeerTls &operator=(const PeerTls &) = delete;

    // Tries random loopback addresses until listen(address, configuration)
    // succeeds, then writes the CA's file; false when either fails.
    bool listen(const std::function<bool(const QString &address, const QSslConfiguration &config)> &listen);
    [[nodiscard]] QString address() const { return _address; }
    // wss://address:port/ws
    [[nodiscard]] QUrl url(quint16 port) const;
    [[nodiscard]] QString caFile() const { return _caFile; }

private:
    std::unique_ptr<sim::CertificateAuthority> _ca;
    QTemporaryDir _dir;
    QString _address;
    QString _caFile;
};
