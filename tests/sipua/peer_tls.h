#pragma once

#include <QHostAddress>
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
    // The same with a server that make() returns for each address tried
    // (QSslServer, QWebSocketServer), given that address's configuration and
    // a free port: the server that listens, or null.
    template <typename Server> Server *listenWith(const std::function<Server *()> &make)
    {
        Server *listening = nullptr;
        const bool ok = listen([&](const QString &address, const QSslConfiguration &config) {
            Server *server = make();
            server->setSslConfiguration(config);
            if (!server->listen(QHostAddress(address), 0)) {
                delete server;
                return false;
            }
            listening = server;
            return true;
        });
        return ok ? listening : nullptr;
    }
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
