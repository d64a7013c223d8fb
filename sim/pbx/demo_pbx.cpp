#include "sim/pbx/demo_pbx.h"

#include "base/endpoints.h"
#include "sim/central/accounts.h"
#include "sim/central/demo_codes.h"
#include "sim/central/hotel_bookings.h"
#include "sim/central/hotel_catalog.h"
#include "sim/central/myphone_joins.h"
#include "sim/core/http.h"
#include "sim/core/https_server.h"
#include "sim/core/simulator.h"
#include "sim/pbx/demo_chat.h"
#include "sim/pbx/kamailio_config.h"
#include "sim/pbx/kamailio_events.h"
#include "sim/pbx/pbx_call_log.h"
#include "sim/pbx/pbx_directory.h"
#include "sim/pbx/pbx_server.h"
#include "sim/pbx/pbx_websocket.h"
#include "sim/uploads/demo_drive.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSaveFile>

#include <memory>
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
    const char *username; // the PBX user behind it
};

// The demo user's own extension first. Alice's 1001 is answered by the
// answering extension; nobody is behind Bob's 1002.
constexpr Extension kExtensions[] = {
    {"1000", "Demo", "demo"},
    {"1001", "Alice", "alice"},
    {"1002", "Bob", "bob"},
};

// The hotels' PBX: the guest's room extension, and a front desk nobody staffs.
constexpr Extension kRoomExtensions[] = {
    {"2100", "Guest room", "demo"},
    {"2000", "Front desk", "frontdesk"},
};

const QString kUser = QStringLiteral("demo");

QHostAddress demoLoopbackSetting(const char *name, const QHostAddress &fallback)
{
    const QHostAddress set(qEnvironmentVariable(name));
    return set.protocol() == QAbstractSocket::IPv4Protocol && set.isLoopback() ? set : fallback;
}

bool writeDemoFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || !out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    out.write(bytes);
    return out.commit();
}

// The run's objects that follow the PBXs' Kamailios, kept with the simulator.
struct DemoFollowers {
    std::vector<std::unique_ptr<KamailioEvents>> logs;
    std::vector<std::unique_ptr<PbxCallLog>> callLogs;
};

// One demo PBX on address: its HTTPS server and app WebSocket, its
// extensions (all unavailable until they register), the demo user's account
// for `own`, and STATE/<folder>/ with its Kamailio's config, certificate and
// "sip" (the address and WSS port, for scripts/run.sh). The passwords of
// extensions other than the user's go into *passwords.
PbxServer *installPbx(Simulator &sim, const QString &stateDir, const QString &folder, const QHostAddress &host,
                      int sipPort, const std::vector<Extension> &extensions, const QString &own,
                      QMap<QString, QString> *passwords, QString *error)
{
    const QString address = host.toString();
    const int port = Endpoints::pbxPort();
    PbxServer *pbx = sim.state<PbxServers>().add(sim, host, static_cast<quint16>(port), randomText(), randomText());
    if (!pbx) {
        *error = QStringLiteral("the demo PBX cannot listen on %1:%2").arg(address).arg(port);
        return nullptr;
    }
    pbx->apiKey = randomText();
    // The call screen's mute and hold need the call's channels.
    if (PbxWebSocket *ws = sim.state<PbxWebSockets>().find(pbx->host())) {
        ws->channelsFromCalls = true;
        // A client names its extension on the app WebSocket only once that
        // extension is registered, so the presence change its registration
        // made went out before it listened (and its directory may be older
        // still): it is told the directory's presence as it stands then.
        QObject::connect(ws, &PbxWebSocket::frameReceived, ws, [ws, pbx](const Json &frame) {
            const QString exten = textOf(frame, "exten");
            if (textOf(frame, "type") != QLatin1String("REGISTER") || exten.isEmpty())
                return;
            for (const Json &e : pbx->extensions)
                ws->sendTo({exten}, pbx::presenceFrame(textOf(e, "number"), textOf(e, "status")));
        });
    }

    KamailioConfig kamailio;
    kamailio.address = address;
    // Nothing listens there: the demo has no sipp.
    kamailio.peerAddress = QStringLiteral("127.0.0.3");
    kamailio.udpPort = freePort(host, true);
    kamailio.wsPort = freePort(host, false);
    kamailio.wssPort = sipPort;
    for (const Extension &e : extensions) {
        const QString number = QString::fromLatin1(e.number);
        const QString password = randomText();
        kamailio.users.insert(number, password);
        pbx->extensions.push_back(Json{{"number", e.number}, {"name", e.name}, {"status", "Unavailable"}});
        if (number == own) {
            const Json account{{"sip_server", ss(address)},
                               {"sip_portnum", ss(QStringLiteral(":%1").arg(sipPort))},
                               {"auth_user", e.number},
                               {"auth_password", ss(password)},
                               {"display_name", e.name}};
            pbx->accounts.push_back(account);
            pbx->accountsOfUser[kUser].push_back(account);
        } else {
            passwords->insert(number, password);
        }
    }

    const QString dir = QDir(stateDir).absoluteFilePath(folder);
    try {
        const CertificateFiles files = sim.ca().writePair(address, dir);
        kamailio.certFile = files.certFile;
        kamailio.keyFile = files.keyFile;
    } catch (const std::runtime_error &) {
        *error = QStringLiteral("cannot write the SIP certificate to ") + dir;
        return nullptr;
    }
    if (!kamailio.udpPort || !kamailio.wsPort) {
        *error = QStringLiteral("no free SIP ports on ") + address;
        return nullptr;
    }
    if (!kamailio.write(dir + QStringLiteral("/kamailio.cfg"), error))
        return nullptr;
    if (!writeDemoFile(dir + QStringLiteral("/sip"), QStringLiteral("%1 %2\n").arg(address).arg(sipPort).toUtf8())) {
        *error = QStringLiteral("cannot write ") + dir + QStringLiteral("/sip");
        return nullptr;
    }

    // Its Kamailio's log (scripts/run.sh writes it there) tells of calls and
    // registrations: the call records and the directory's presence follow.
    auto &followers = sim.state<DemoFollowers>();
    auto &events = followers.logs.emplace_back(std::make_unique<KamailioEvents>(dir + QStringLiteral("/log")));
    std::map<QString, PbxCallLog::Party> parties;
    for (const Extension &e : extensions)
        parties[QString::fromLatin1(e.number)] = {QString::fromLatin1(e.username), QString::fromLatin1(e.name)};
    pbx->cdrExtension = own;
    auto &callLog =
        followers.callLogs.emplace_back(std::make_unique<PbxCallLog>(*pbx, own, [parties](const QString &exten) {
            const auto found = parties.find(exten);
            return found == parties.end() ? PbxCallLog::Party{} : found->second;
        }));
    pbx->beforeAnswer = [log = events.get()](const Json &request) {
        if (textOf(request, "type") == QLatin1String("CDR_MORE"))
            log->poll();
    };
    QObject::connect(events.get(), &KamailioEvents::callEvent, events.get(),
                     [log = callLog.get()](const KamailioEvents::CallEvent &e) { log->take(e); });
    QObject::connect(
        events.get(), &KamailioEvents::contactsChanged, events.get(), [&sim, pbx](const QString &exten, int count) {
            const Json frame =
                pbx::setPresence(*pbx, exten, count > 0 ? QStringLiteral("Reachable") : QStringLiteral("Unavailable"));
            if (PbxWebSocket *ws = sim.state<PbxWebSockets>().find(pbx->host()))
                ws->send(frame);
        });
    return pbx;
}

// The next address after host's within 127.0.0.0/8 (127.0.0.2 gives 127.0.0.3).
QHostAddress nextLoopback(const QHostAddress &host)
{
    const quint32 next = host.toIPv4Address() + 1;
    return QHostAddress((next & 0x00ffffffU) == 0 || (next >> 24) != 127 ? quint32(0x7f000002) : next);
}

} // namespace

QString DemoPbx::address()
{
    return demoLoopbackSetting("QUORVEL_DEMO_ADDRESS", QHostAddress(QStringLiteral("127.0.0.2"))).toString();
}

QString DemoPbx::roomsAddress()
{
    const QHostAddress own(address());
    const QHostAddress rooms = demoLoopbackSetting("QUORVEL_DEMO_ROOMS_ADDRESS", nextLoopback(own));
    return rooms == own ? nextLoopback(own).toString() : rooms.toString();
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
    QMap<QString, QString> passwords;
    PbxServer *pbx = installPbx(sim, stateDir, QStringLiteral("kamailio"), QHostAddress(address), sipPort,
                                {std::begin(kExtensions), std::end(kExtensions)}, ownExtension, &passwords, error);
    if (!pbx)
        return false;
    QMap<QString, QString> roomPasswords;
    const QString rooms = roomsAddress();
    if (!installPbx(sim, stateDir, QStringLiteral("kamailio-rooms"), QHostAddress(rooms), sipPort,
                    {std::begin(kRoomExtensions), std::end(kRoomExtensions)}, QStringLiteral("2100"), &roomPasswords,
                    error))
        return false;

    // The answering extension registers 1001 with these settings (owner-only).
    const QJsonObject answerer{{QStringLiteral("url"), QStringLiteral("wss://%1:%2/ws").arg(address).arg(sipPort)},
                               {QStringLiteral("domain"), address},
                               {QStringLiteral("user"), QStringLiteral("1001")},
                               {QStringLiteral("password"), passwords.value(QStringLiteral("1001"))},
                               {QStringLiteral("name"), QStringLiteral("Alice")}};
    const QString answererDir = QDir(stateDir).absoluteFilePath(QStringLiteral("answerer"));
    if (!QDir().mkpath(answererDir) ||
        !writeDemoFile(answererDir + QStringLiteral("/settings.json"), QJsonDocument(answerer).toJson())) {
        *error = QStringLiteral("cannot write ") + answererDir;
        return false;
    }

    // The join's App tab shows the demo's own page of the web site.
    sim.web().route("GET", QStringLiteral("/pages/demo.html"), [](const Request &) {
        return Response::bytes(QByteArrayLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
                                                 "<title>Quorvel demo</title></head>"
                                                 "<body style=\"background:#1565c0;color:#ffffff;margin:40px\">"
                                                 "<h1>The Quorvel demo PBX</h1>"
                                                 "<p>Call Alice on 1001, write her a message, "
                                                 "or check in to your hotel room.</p></body></html>"),
                               QByteArrayLiteral("text/html; charset=utf-8"));
    });
    sim.state<MyPhoneJoins>().joins[kUser] =
        Json{{ss(address),
              {{"id", "demo-join"},
               {"hostname", ss(address)},
               {"status", "APPROVED"},
               {"homepageurl", ss(sim.web().url() + QStringLiteral("/pages/demo.html"))}}}};
    sim.state<CentralAccounts>().defaultJoinHostname = address;
    sim.addSetting(QStringLiteral("QUORVEL_PBX_PORT"), QString::number(Endpoints::pbxPort()));

    // The rest of the cast: Alice chats, the hotels' rooms are on their own
    // PBX, the drive holds a few pictures, and codes go to this console.
    demoChat::install(*pbx, kUser);
    sim.state<AppStart>().answer["booking_enabled"] = true;
    sim.state<HotelCatalog>().roomPbxHost = rooms;
    // One stay ready for check-in, so that the rooms' PBX can be met at once.
    sim.state<HotelCatalog>().roomExtension = QStringLiteral("2100");
    Json stay = HotelBookings::sampleBooking(QStringLiteral("b1"), 2, rooms);
    stay["room"]["exten_num"] = "2100";
    sim.state<HotelBookings>().add(kUser, std::move(stay), HotelBookings::sampleHotel(QStringLiteral("1")));
    demoDrive::install(sim);
    sim.state<DemoCodes>().print = true;
    return true;
}

} // namespace sim
