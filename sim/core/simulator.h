#pragma once

#include "sim/ca/certificate_authority.h"
#include "sim/core/https_server.h"
#include "sim/core/request_log.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <map>
#include <memory>
#include <typeindex>

namespace sim {

// The names of the fixed servers; each is also the server name in the log.
namespace servers {
inline const QString api = QStringLiteral("api");
inline const QString uploads = QStringLiteral("uploads");
inline const QString web = QStringLiteral("web");
inline const QString googleRelay = QStringLiteral("google-relay");
inline const QString appleRelay = QStringLiteral("apple-relay");
} // namespace servers

// The local service simulator: the process's CA (CertificateAuthority::shared), the maker's servers (central API,
// uploads, web site) and the two sign-in relays, each an HttpsServer on a free
// loopback port, one request log, and the in-memory state of every area.
// Tests make one per test (a fresh one is a clean state) and run it in process;
// quorvel-sim runs one until SIGTERM.
class Simulator final : public QObject {
    Q_OBJECT
public:
    explicit Simulator(QObject *parent = nullptr);
    ~Simulator() override;

    // Starts the fixed servers on free ports of address (a loopback address)
    // and installs the routes of every registered area. False when a server
    // cannot listen.
    bool start(const QHostAddress &address = QHostAddress(QHostAddress::LocalHost));
    void stop();

    CertificateAuthority &ca() { return _ca; }
    RequestLog &log() { return _log; }

    // A server by name; throws std::out_of_range for an unknown one.
    HttpsServer &server(const QString &name);
    [[nodiscard]] HttpsServer *findServer(const QString &name);
    HttpsServer &api() { return server(servers::api); }
    HttpsServer &uploads() { return server(servers::uploads); }
    HttpsServer &web() { return server(servers::web); }
    HttpsServer &googleRelay() { return server(servers::googleRelay); }
    HttpsServer &appleRelay() { return server(servers::appleRelay); }

    // One more server, e.g. a PBX on its own loopback address and port, with a
    // certificate of this CA for that address; name is its key here and in the
    // log. Replaces a server of that name. Null when it cannot listen.
    HttpsServer *addServer(const QString &name, const QHostAddress &address, quint16 port = 0);
    void removeServer(const QString &name);

    // The client's settings, in this order: QUORVEL_API_URL, QUORVEL_UPLOADS_URL,
    // QUORVEL_WEB_URL, QUORVEL_GOOGLE_RELAY_URL, QUORVEL_APPLE_RELAY_URL,
    // QUORVEL_CA_FILE (caFile), QUORVEL_APPLE_AUTH_URL, then every added setting.
    [[nodiscard]] QList<QPair<QString, QString>> environment(const QString &caFile) const;

    // One more client setting, for a server that an area adds (a PBX port);
    // replaces an earlier value of name.
    void addSetting(const QString &name, const QString &value);

    // Writes DIR/ca.pem, then DIR/env (one NAME=value line per setting), each
    // atomically and env last, so that a reader that sees env can connect.
    bool writeStateDir(const QString &dir);

    // For tests in this process: writes the state folder, sets the settings in
    // this process's environment and trusts the CA (tls::installCaFile).
    bool configureClient(const QString &stateDir);

    // The in-memory state of an area (a default-made T on first use), kept for
    // the life of this simulator. Areas define their own state types.
    template <typename T> T &state()
    {
        std::shared_ptr<void> &slot = _states[std::type_index(typeid(T))];
        if (!slot)
            slot = std::make_shared<T>();
        return *static_cast<T *>(slot.get());
    }

private:
    CertificateAuthority &_ca;
    RequestLog _log;
    std::map<QString, HttpsServer *> _servers;
    QList<QPair<QString, QString>> _settings;
    std::map<std::type_index, std::shared_ptr<void>> _states;
};

} // namespace sim
