#include "sim/core/simulator.h"

#include <map>
#include <memory>

#include "base/tls.h"
#include "sim/core/area.h"

#include <QDir>
#include <QSaveFile>

#include <stdexcept>

namespace sim {

namespace {

bool writeAtomically(const QString &path, const QByteArray &data)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(data);
    return file.commit();
}

const QString &fixedServers(int i)
{
    static const QString names[] = {servers::api, servers::uploads, servers::web, servers::googleRelay,
                                    servers::appleRelay};
    return names[i];
}
constexpr int kFixedServers = 5;

// The authorities of simulators that live beside another one.
std::map<const Simulator *, std::unique_ptr<CertificateAuthority>> &ownAuthorities()
{
    static std::map<const Simulator *, std::unique_ptr<CertificateAuthority>> authorities;
    return authorities;
}
int alive = 0;

// The process's authority for one simulator after the other (a client trusts
// it once); a simulator made while another lives stands for another service
// and has an authority of its own.
CertificateAuthority &authorityFor(const Simulator *simulator)
{
    if (alive++ == 0)
        return CertificateAuthority::shared();
    return *(ownAuthorities()[simulator] = std::make_unique<CertificateAuthority>());
}

} // namespace

Simulator::Simulator(QObject *parent) : QObject(parent), _ca(authorityFor(this)), _log(this) {}

Simulator::~Simulator()
{
    stop();
    --alive;
    ownAuthorities().erase(this);
}

bool Simulator::start(const QHostAddress &address)
{
    stop();
    for (int i = 0; i < kFixedServers; ++i) {
        if (!addServer(fixedServers(i), address, 0)) {
            stop();
            return false;
        }
    }
    for (const auto &[name, install] : registeredAreas())
        install(*this);
    return true;
}

void Simulator::stop()
{
    for (auto &[name, server] : _servers)
        delete server;
    _servers.clear();
}

HttpsServer &Simulator::server(const QString &name)
{
    if (HttpsServer *found = findServer(name))
        return *found;
    throw std::out_of_range("simulator: no server " + name.toStdString());
}

HttpsServer *Simulator::findServer(const QString &name)
{
    auto it = _servers.find(name);
    return it == _servers.end() ? nullptr : it->second;
}

HttpsServer *Simulator::addServer(const QString &name, const QHostAddress &address, quint16 port)
{
    removeServer(name);
    auto *server = new HttpsServer(name, _log, this);
    if (!server->listen(address, port, _ca.issue(address.toString()))) {
        delete server;
        return nullptr;
    }
    _servers.emplace(name, server);
    return server;
}

void Simulator::removeServer(const QString &name)
{
    auto it = _servers.find(name);
    if (it == _servers.end())
        return;
    delete it->second;
    _servers.erase(it);
}

QList<QPair<QString, QString>> Simulator::environment(const QString &caFile) const
{
    auto urlOf = [this](const QString &name) {
        auto it = _servers.find(name);
        return it == _servers.end() ? QString() : it->second->url();
    };
    QList<QPair<QString, QString>> env{
        {QStringLiteral("QUORVEL_API_URL"), urlOf(servers::api)},
        {QStringLiteral("QUORVEL_UPLOADS_URL"), urlOf(servers::uploads)},
        {QStringLiteral("QUORVEL_WEB_URL"), urlOf(servers::web)},
        {QStringLiteral("QUORVEL_GOOGLE_RELAY_URL"), urlOf(servers::googleRelay)},
        {QStringLiteral("QUORVEL_APPLE_RELAY_URL"), urlOf(servers::appleRelay)},
        {QStringLiteral("QUORVEL_CA_FILE"), caFile},
        // Apple's authorisation page is played by the Apple relay's server.
        {QStringLiteral("QUORVEL_APPLE_AUTH_URL"), urlOf(servers::appleRelay)},
    };
    return env + _settings;
}

void Simulator::addSetting(const QString &name, const QString &value)
{
    for (auto &setting : _settings) {
        if (setting.first == name) {
            setting.second = value;
            return;
        }
    }
    _settings.append({name, value});
}

bool Simulator::writeStateDir(const QString &dir)
{
    if (!QDir().mkpath(dir))
        return false;
    const QString caFile = QDir(dir).absoluteFilePath(QStringLiteral("ca.pem"));
    if (!writeAtomically(caFile, _ca.caPem()))
        return false;
    QByteArray env;
    for (const auto &[name, value] : environment(caFile))
        env += name.toUtf8() + '=' + value.toUtf8() + '\n';
    return writeAtomically(QDir(dir).absoluteFilePath(QStringLiteral("env")), env);
}

bool Simulator::configureClient(const QString &stateDir)
{
    if (!writeStateDir(stateDir))
        return false;
    const QString caFile = QDir(stateDir).absoluteFilePath(QStringLiteral("ca.pem"));
    for (const auto &[name, value] : environment(caFile))
        qputenv(name.toUtf8().constData(), value.toUtf8());
    return tls::installCaFile(caFile);
}

} // namespace sim
