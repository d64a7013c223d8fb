#include "sim/pbx/demo_pbx.h"

#include "base/endpoints.h"
#include "sim/central/accounts.h"
#include "sim/central/myphone_joins.h"
#include "sim/core/simulator.h"
#include "sim/pbx/kamailio_config.h"
#include "sim/pbx/pbx_server.h"
#include "sim/pbx/pbx_websocket.h"

#include <QDir>
#include <QRandomGenerator>

#include <stdexcept>

namespace sim {

namespace {

// Letters, digits, '-' and '_' only, so that it fits Kamailio's config unquoted.
QString randomText()
{
    quint32 words[6];
    QRandomGenerator::system()->fillRange(words);
    const QByteArray raw(reinterpret_cast<const char *>(words), sizeof words);
    return QString::fromLatin1(raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

struct Extension {
    const char *number;
    const char *name;
    const char *status;
};

// The demo user's own extension first; the others have nobody registered, so
// one shows as reachable and one as not.
constexpr Extension kExtensions[] = {
    {"1000", "Demo", "Reachable"},
    {"1001", "Alice", "Reachable"},
    {"1002", "Bob", "Unavailable"},
};

} // namespace

QString DemoPbx::address()
{
    const QHostAddress set(qEnvironmentVariable("QUORVEL_DEMO_ADDRESS"));
    if (set.protocol() == QAbstractSocket::IPv4Protocol && set.isLoopback())
        return set.toString();
    return QStringLiteral("127.0.0.2");
}

int DemoPbx::sipPort()
{
    bool ok = false;
    const int port = qEnvironmentVariable("QUORVEL_DEMO_SIP_PORT").toInt(&ok);
    return ok && port > 0 && port < 65536 ? port : 8089;
}

bool DemoPbx::install(Simulator &sim, const QString &stateDir, QString *error)
{
    const QString address = DemoPbx::address();
    const int sipPort = DemoPbx::sipPort();
    const QHostAddress host(address);
    const int port = Endpoints::pbxPort();
    PbxServer *pbx = sim.state<PbxServers>().add(sim, host, static_cast<quint16>(port), randomText(), randomText());
    if (!pbx) {
        *error = QStringLiteral("the demo PBX cannot listen on %1:%2").arg(address).arg(port);
        return false;
    }
    pbx->apiKey = randomText();
    // The call screen's mute and hold need the call's channels.
    if (PbxWebSocket *ws = sim.state<PbxWebSockets>().find(pbx->host()))
        ws->channelsFromCalls = true;

    KamailioConfig kamailio;
    kamailio.address = address;
    // Nothing listens there: the demo has no sipp.
    kamailio.peerAddress = QStringLiteral("127.0.0.3");
    kamailio.udpPort = freePort(host, true);
    kamailio.wsPort = freePort(host, false);
    kamailio.wssPort = sipPort;
    for (const Extension &e : kExtensions) {
        const QString number = QString::fromLatin1(e.number);
        const QString password = randomText();
        kamailio.users.insert(number, password);
        pbx->extensions.push_back(Json{{"number", e.number}, {"name", e.name}, {"status", e.status}});
        if (number == ownExtension) {
            pbx->accounts.push_back(Json{{"sip_server", ss(address)},
                                         {"sip_portnum", ss(QStringLiteral(":%1").arg(sipPort))},
                                         {"auth_user", e.number},
                                         {"auth_password", ss(password)},
                                         {"display_name", e.name}});
        }
    }

    const QString dir = QDir(stateDir).absoluteFilePath(QStringLiteral("kamailio"));
    try {
        const CertificateFiles files = sim.ca().writePair(address, dir);
        kamailio.certFile = files.certFile;
        kamailio.keyFile = files.keyFile;
    } catch (const std::runtime_error &) {
        *error = QStringLiteral("cannot write the SIP certificate to ") + dir;
        return false;
    }
    if (!kamailio.udpPort || !kamailio.wsPort) {
        *error = QStringLiteral("no free SIP ports on ") + address;
        return false;
    }
    if (!kamailio.write(dir + QStringLiteral("/kamailio.cfg"), error))
        return false;

    const QString user = QStringLiteral("demo");
    sim.state<MyPhoneJoins>().joins[user] =
        Json{{ss(address), {{"id", "demo-join"}, {"hostname", ss(address)}, {"status", "APPROVED"}}}};
    sim.state<CentralAccounts>().defaultJoinHostname = address;
    sim.addSetting(QStringLiteral("QUORVEL_PBX_PORT"), QString::number(port));
    return true;
}

} // namespace sim
