// The demo's service in process (quorvel-sim --demo-pbx): what a user saves
// is kept, codes go to the console, the PBXs' Kamailio logs make call records
// and presence, Alice chats, and the drive's pictures are pictures.
#include "base/aes_cbc.h"
#include "base/console.h"
#include "base/endpoints.h"
#include "sim/central/account_edit.h"
#include "sim/central/accounts.h"
#include "sim/central/hotel_bookings.h"
#include "sim/core/simulator.h"
#include "sim/pbx/demo_pbx.h"
#include "sim/pbx/kamailio_config.h"
#include "sim/pbx/pbx_server.h"
#include "sim/pbx/pbx_websocket.h"
#include "sim/uploads/drive_files.h"
#include "tests/sim/sim_client.h"
#include "tests/sipsupport/kamailio_fixture.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_main.h"

#include <QFile>
#include <QImage>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QWebSocket>

using namespace std::chrono_literals;

namespace {

Json parsed(const QByteArray &body)
{
    return Json::parse(body.toStdString(), nullptr, false);
}

} // namespace

class TestDemoService final : public QObject {
    Q_OBJECT

    // Each test's own state folder: the Kamailio logs of one test are not read by the next.
    std::unique_ptr<QTemporaryDir> _state;
    std::unique_ptr<sim::Simulator> _sim;
    std::unique_ptr<QNetworkAccessManager> _nam;
    std::unique_ptr<console::Capture> _console;
    QString _address;
    QString _rooms;

    simtest::Reply post(const QString &service, const Json &body)
    {
        return testsupport::await(simtest::request(*_nam, "POST",
                                                   QUrl(_sim->api().url() + QStringLiteral("/api/") + service),
                                                   QByteArray::fromStdString(body.dump())),
                                  "the central API's answer");
    }

    Json session(const QString &user, const QString &password)
    {
        const simtest::Reply r = post(
            QStringLiteral("account"),
            {{"action", "authenticate"}, {"data", {{"user", {{"username", ss(user)}, {"password", ss(password)}}}}}});
        if (r.status != 200)
            return nullptr;
        return Json{{"sessionId", parsed(r.body).value("sessionId", "")}, {"user", {{"username", ss(user)}}}};
    }

    sim::PbxServer &pbx() { return *_sim->state<sim::PbxServers>().find(_address); }

    // The demo PBX's directory status of number.
    std::string statusOf(const char *number)
    {
        for (const Json &e : pbx().extensions)
            if (e.value("number", "") == number)
                return e.value("status", "");
        return {};
    }

    // Lines as the demo's Kamailio writes them to its log.
    void appendLog(const QString &folder, const QStringList &lines)
    {
        QFile log(_state->filePath(folder + QStringLiteral("/log")));
        QVERIFY(log.open(QIODevice::Append));
        for (const QString &line : lines)
            log.write((QStringLiteral(" 0(4242) NOTICE: <script>: ") + line + QLatin1Char('\n')).toUtf8());
    }

    static QString hex(const QString &text) { return QString::fromLatin1(text.toUtf8().toHex()); }

    // The rows of one group of the demo PBX's records ("RECENTS", "MISSED"),
    // asked over its API as the records page asks.
    Json recordsOf(const char *group)
    {
        const Json s = session(QStringLiteral("demo"), QStringLiteral("demo-password"));
        const Json request{
            {"type", "CDR_MORE"}, {"username", "demo"}, {"sessionid", s.value("sessionId", "")}, {"g", group}};
        const QByteArray cipher = aes::cbcEncrypt(pbx().kivKey.left(16).toUtf8(), pbx().kivIv.left(16).toUtf8(),
                                                  QByteArray::fromStdString(request.dump()));
        const Json envelope{{"data", cipher.toBase64().toStdString()}};
        const simtest::Reply r = testsupport::await(
            simtest::request(*_nam, "POST",
                             QUrl(QStringLiteral("https://%1:%2/api").arg(_address).arg(Endpoints::pbxPort())),
                             QByteArray::fromStdString(envelope.dump())),
            "the demo PBX's call records");
        const Json answer = parsed(r.body);
        return answer.is_object() && answer.value("statusCode", 0) == 200 ? answer.value("data", Json::array())
                                                                          : Json();
    }

    // The trailing icon the records page gives a row of the user's (1000).
    static QString iconOf(const Json &row)
    {
        if (row.value("disposition", "") != "ANSWERED")
            return QStringLiteral("missed");
        return row.value("src", "") == "1000" ? QStringLiteral("outgoing") : QStringLiteral("incoming");
    }

private Q_SLOTS:
    void init()
    {
        _address = sipsupport::randomLoopbackAddress();
        do
            _rooms = sipsupport::randomLoopbackAddress();
        while (_rooms == _address);
        qputenv("QUORVEL_DEMO_ADDRESS", _address.toUtf8());
        qputenv("QUORVEL_DEMO_ROOMS_ADDRESS", _rooms.toUtf8());
        qputenv("QUORVEL_PBX_PORT", QByteArray::number(sim::freePort(QHostAddress(_address), false)));
        _console = std::make_unique<console::Capture>();
        _state = std::make_unique<QTemporaryDir>();
        QVERIFY(_state->isValid());
        _sim = std::make_unique<sim::Simulator>();
        QVERIFY(_sim->start());
        QString error;
        QVERIFY2(sim::DemoPbx::install(*_sim, _state->path(), &error), qPrintable(error));
        QVERIFY(_sim->configureClient(_state->path()));
        _nam = std::make_unique<QNetworkAccessManager>();
    }

    void cleanup()
    {
        _nam.reset();
        _sim.reset();
        _state.reset();
        _console.reset();
    }

    // The next GET_EDIT shows what was saved, in the stored form; a password
    // change needs the account's password and then signs in.
    void accountEditsAreKept()
    {
        const Json s = session(QStringLiteral("demo"), QStringLiteral("demo-password"));
        QVERIFY(!s.is_null());
        const Json changes{{"wallpaper", {{"url", ""}}},
                           {"photo", {{"url", "images/demo.png"}}},
                           {"lastName", "Newname"},
                           {"phone_number", "5559876543"},
                           {"company_job_title", "Pilot"},
                           {"paypal", "demo-paid"},
                           {"credit_card", {{"type", "Visa"}, {"number", "4000000000000002"}}}};
        QCOMPARE(
            post(QStringLiteral("account"), {{"action", "POST_UPDATE_MYACCOUNT"}, {"session", s}, {"data", changes}})
                .status,
            200);
        const Json account = parsed(post(QStringLiteral("account"), {{"action", "GET_EDIT"}, {"session", s}}).body);
        const Json &profile = account.at("profile");
        QCOMPARE(profile.at("name").value("lastName", ""), std::string("Newname"));
        QCOMPARE(profile.at("name").value("firstName", ""), std::string("demo"));
        QCOMPARE(profile.at("name").value("fullName", ""), std::string("demo Newname"));
        QCOMPARE(profile.at("phone").value("number", ""), std::string("5559876543"));
        QCOMPARE(profile.at("company").value("job_title", ""), std::string("Pilot"));
        QCOMPARE(profile.at("address").value("address", ""), std::string("1 Main Street"));
        QCOMPARE(account.at("paypal").value("username", ""), std::string("demo-paid"));
        QCOMPARE(account.at("credit_card").value("number", ""), std::string("4000000000000002"));
        QCOMPARE(account.at("credit_card").value("expire", ""), std::string("12/30"));

        const auto password = [&](const char *old, const char *now) {
            return post(QStringLiteral("account"),
                        {{"action", "POST_UPDATE_MYACCOUNT"},
                         {"session", s},
                         {"data", {{"firstName", "Changed"}, {"old_password", old}, {"new_password", now}}}})
                .status;
        };
        QCOMPARE(password("not-the-password", "another-password"), 400);
        QCOMPARE(parsed(post(QStringLiteral("account"), {{"action", "GET_EDIT"}, {"session", s}}).body)
                     .at("profile")
                     .at("name")
                     .value("firstName", ""),
                 std::string("demo"));
        QCOMPARE(password("demo-password", "another-password"), 200);
        QVERIFY(session(QStringLiteral("demo"), QStringLiteral("demo-password")).is_null());
        QVERIFY(!session(QStringLiteral("demo"), QStringLiteral("another-password")).is_null());
    }

    // Each code in one line of the simulator's console, and nowhere else.
    void codesGoToTheConsole()
    {
        QCOMPARE(
            post(QStringLiteral("pwdreset"), {{"action", "PWDRESET_START"}, {"data", {{"username", "demo"}}}}).status,
            200);
        const QStringList lines = _console->lines().filter(QStringLiteral("password reset code for demo: "));
        QCOMPARE(lines.size(), 1);
        const QString code = lines.first().section(QStringLiteral(": "), -1);
        QCOMPARE(post(QStringLiteral("pwdreset"),
                      {{"action", "PWDRESET_CONFIRM_EMAIL"}, {"data", {{"username", "demo"}, {"requestId", ss(code)}}}})
                     .status,
                 200);

        QCOMPARE(post(QStringLiteral("account"), {{"action", "SIGNUP"},
                                                  {"data",
                                                   {{"username", "newbie"},
                                                    {"email", "newbie@quorvel.invalid"},
                                                    {"password", "pw-newbie-1"},
                                                    {"firstName", "Nora"},
                                                    {"lastName", "Van Dyke"}}}})
                     .status,
                 200);
        // The account keeps the name the form sent.
        const Json &name =
            _sim->state<sim::CentralAccountEdit>().accountOf(QStringLiteral("newbie"))["profile"]["name"];
        QVERIFY(name == (Json{{"fullName", "Nora Van Dyke"}, {"firstName", "Nora"}, {"lastName", "Van Dyke"}}));
        const QStringList verify =
            _console->lines().filter(QStringLiteral("e-mail verification code for newbie@quorvel.invalid: "));
        QCOMPARE(verify.size(), 1);
        QCOMPARE(
            post(QStringLiteral("account"), {{"action", "VERIFY_EMAIL"},
                                             {"data",
                                              {{"emailaddress", "newbie@quorvel.invalid"},
                                               {"verify_state", 1},
                                               {"verify_data", ss(verify.first().section(QStringLiteral(": "), -1))}}}})
                .status,
            200);
    }

    // The PBX's Kamailio log makes the records: an answered call with its
    // duration, a refused one, a cancelled one; a retransmitted INVITE and a
    // re-INVITE make none. Its registrations move the directory's presence.
    void kamailioLogMakesRecordsAndPresence()
    {
        const QString a = hex(QStringLiteral("call-a@x")), b = hex(QStringLiteral("call-b@x")),
                      c = hex(QStringLiteral("call-c@x")), d = hex(QStringLiteral("call-d@x"));
        const QString invite = QStringLiteral("CALL-EVENT invite ts=%1 callid=%2 from=%3 fromname=%4 to=%5 video=%6");
        appendLog(QStringLiteral("kamailio"),
                  {invite.arg(1000).arg(a, hex(QStringLiteral("1000")), hex(QStringLiteral("\"Demo\"")),
                                        hex(QStringLiteral("1001")), QStringLiteral("1")),
                   invite.arg(1000).arg(a, hex(QStringLiteral("1000")), hex(QStringLiteral("\"Demo\"")),
                                        hex(QStringLiteral("1001")), QStringLiteral("1")),
                   QStringLiteral("CALL-EVENT reply ts=1001 callid=%1 code=180").arg(a),
                   QStringLiteral("CALL-EVENT reply ts=1002 callid=%1 code=200").arg(a),
                   invite.arg(1005).arg(a, hex(QStringLiteral("1000")), QStringLiteral("3c6e756c6c3e"),
                                        hex(QStringLiteral("1001")), QStringLiteral("0")),
                   QStringLiteral("CALL-EVENT bye ts=1012 callid=%1").arg(a),
                   // A long call, begun before the next ones and ended after them.
                   invite.arg(1015).arg(d, hex(QStringLiteral("1000")), QString(), hex(QStringLiteral("1001")),
                                        QStringLiteral("0")),
                   QStringLiteral("CALL-EVENT reply ts=1017 callid=%1 code=200").arg(d),
                   invite.arg(1020).arg(b, hex(QStringLiteral("1000")), QString(), hex(QStringLiteral("1002")),
                                        QStringLiteral("0")),
                   QStringLiteral("CALL-EVENT reply ts=1020 callid=%1 code=404").arg(b),
                   invite.arg(1030).arg(c, hex(QStringLiteral("1001")), QString(), hex(QStringLiteral("1000")),
                                        QStringLiteral("0")),
                   QStringLiteral("CALL-EVENT cancel ts=1034 callid=%1").arg(c),
                   QStringLiteral("CALL-EVENT bye ts=1097 callid=%1").arg(d),
                   QStringLiteral("CONTACTS user=%1 count=1").arg(hex(QStringLiteral("1002"))),
                   QStringLiteral("a line of something else")});
        QTRY_COMPARE_WITH_TIMEOUT(pbx().cdr.size(), std::size_t(4), 5000);
        const std::vector<Json> &cdr = pbx().cdr;
        // Newest first by when each call began; the time of an answered call
        // counts from its answer.
        QStringList order;
        for (const Json &r : cdr)
            order << qs(r.value("calldate", std::string())).right(5);
        QCOMPARE(order, (QStringList{"17:10", "17:00", "16:55", "16:40"}));
        QCOMPARE(cdr[3].value("disposition", ""), std::string("ANSWERED"));
        QCOMPARE(cdr[3].value("src", ""), std::string("1000"));
        QCOMPARE(cdr[3].value("dst", ""), std::string("1001"));
        QCOMPARE(cdr[3].value("dst_name", ""), std::string("Alice"));
        QCOMPARE(cdr[3].value("dst_username", ""), std::string("alice"));
        QCOMPARE(cdr[3].value("duration", 0), 10);
        QCOMPARE(cdr[3].value("billsec", 0), 10);
        QCOMPARE(cdr[3].value("isvideocall", false), true);
        QCOMPARE(cdr[3].value("calldate", ""), std::string("1970-01-01 00:16:40"));
        QCOMPARE(cdr[2].value("disposition", ""), std::string("ANSWERED"));
        QCOMPARE(cdr[2].value("duration", 0), 80);
        QCOMPARE(cdr[1].value("disposition", ""), std::string("FAILED"));
        QCOMPARE(cdr[1].value("dst", ""), std::string("1002"));
        QCOMPARE(cdr[0].value("disposition", ""), std::string("NO ANSWER"));
        QCOMPARE(cdr[0].value("src_name", ""), std::string("Alice"));
        QCOMPARE(cdr[0].value("billsec", -1), 0);
        QCOMPARE(cdr[0].value("duration", -1), 4);

        QCOMPARE(statusOf("1002"), std::string("Reachable"));
        QCOMPARE(statusOf("1000"), std::string("Unavailable"));
        appendLog(QStringLiteral("kamailio"),
                  {QStringLiteral("CONTACTS user=%1 count=-1").arg(hex(QStringLiteral("1002")))});
        QTRY_COMPARE_WITH_TIMEOUT(statusOf("1002"), std::string("Unavailable"), 5000);
        // The rooms' PBX keeps its own records.
        QVERIFY(_sim->state<sim::PbxServers>().find(_rooms)->cdr.empty());
    }

    // Each call is the user's record with the direction of the user's own
    // extension 1000: placed by it (outgoing), rang it and answered
    // (incoming), rang it and not answered (missed, also in the Missed group).
    // A call of 1000 to itself is one record, as a PBX keeps one per call: the
    // page shows it once, and once in Missed when nobody answered. A call
    // between others (the answering extension calling a transfer's target)
    // is none of the user's.
    void recordsCarryTheUsersDirection_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QStringList>("after"); // the events after the INVITE, "%1" the call id
        QTest::addColumn<QString>("icon");      // "" when no record is kept
        QTest::addColumn<bool>("inMissed");

        const QStringList answered{QStringLiteral("CALL-EVENT reply ts=1002 callid=%1 code=200"),
                                   QStringLiteral("CALL-EVENT bye ts=1010 callid=%1")};
        const QStringList cancelled{QStringLiteral("CALL-EVENT reply ts=1001 callid=%1 code=180"),
                                    QStringLiteral("CALL-EVENT cancel ts=1006 callid=%1")};
        const QStringList declined{QStringLiteral("CALL-EVENT reply ts=1003 callid=%1 code=486")};
        const QStringList notFound{QStringLiteral("CALL-EVENT reply ts=1000 callid=%1 code=404")};
        QTest::newRow("incoming answered") << "1001"
                                           << "1000" << answered << "incoming" << false;
        QTest::newRow("incoming cancelled") << "1001"
                                            << "1000" << cancelled << "missed" << true;
        QTest::newRow("incoming declined") << "1001"
                                           << "1000" << declined << "missed" << true;
        QTest::newRow("outgoing answered") << "1000"
                                           << "1001" << answered << "outgoing" << false;
        // Not answered: the page's missed icon, but no missed call of the user's.
        QTest::newRow("outgoing not found") << "1000"
                                            << "1002" << notFound << "missed" << false;
        QTest::newRow("outgoing cancelled") << "1000"
                                            << "1001" << cancelled << "missed" << false;
        QTest::newRow("own extension answered") << "1000"
                                                << "1000" << answered << "outgoing" << false;
        QTest::newRow("own extension cancelled") << "1000"
                                                 << "1000" << cancelled << "missed" << true;
        QTest::newRow("between others") << "1001"
                                        << "1002" << answered << "" << false;
    }

    void recordsCarryTheUsersDirection()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QStringList, after);
        QFETCH(QString, icon);
        QFETCH(bool, inMissed);

        const QString call = hex(QStringLiteral("the-call@x"));
        // A marker call of the user's, ended after the call of the row: once
        // its record is there, the row's call has been taken too.
        const QString marker = hex(QStringLiteral("marker@x"));
        QStringList lines{QStringLiteral("CALL-EVENT invite ts=1000 callid=%1 from=%2 fromname= to=%3 video=0")
                              .arg(call, hex(from), hex(to))};
        for (const QString &line : after)
            lines << line.arg(call);
        lines << QStringLiteral("CALL-EVENT invite ts=900 callid=%1 from=%2 fromname= to=%3 video=0")
                     .arg(marker, hex(QStringLiteral("1000")), hex(QStringLiteral("1001")))
              << QStringLiteral("CALL-EVENT reply ts=1020 callid=%1 code=200").arg(marker)
              << QStringLiteral("CALL-EVENT bye ts=1021 callid=%1").arg(marker);
        appendLog(QStringLiteral("kamailio"), lines);
        QTRY_VERIFY_WITH_TIMEOUT(!pbx().cdr.empty() && pbx().cdr.back().value("calldate", "").ends_with("00:15:00"),
                                 5000);

        const Json recent = recordsOf("RECENTS");
        QVERIFY2(recent.is_array(), recent.dump().c_str());
        QStringList icons;
        for (const Json &row : recent)
            if (row.value("calldate", "").ends_with("00:16:40"))
                icons << iconOf(row);
        QCOMPARE(icons, icon.isEmpty() ? QStringList() : QStringList{icon});

        const Json missed = recordsOf("MISSED");
        QVERIFY2(missed.is_array(), missed.dump().c_str());
        QCOMPARE(missed.size(), inMissed ? 1u : 0u);
        if (inMissed) {
            QCOMPARE(missed[0].value("dst", ""), std::string("1000"));
            QCOMPARE(missed[0].value("src", ""), from.toStdString());
        }
    }

    // The registration of a client's own extension changes its presence
    // before the client names that extension on the app WebSocket; when it
    // does, it is told the directory's presence as it stands.
    void aClientNamingItsExtensionHearsThePresence()
    {
        QWebSocket client;
        client.open(QUrl(QStringLiteral("wss://%1:%2/ws").arg(_address).arg(Endpoints::pbxPort())));
        QTRY_COMPARE_WITH_TIMEOUT(client.state(), QAbstractSocket::ConnectedState, 5000);
        appendLog(QStringLiteral("kamailio"),
                  {QStringLiteral("CONTACTS user=%1 count=1").arg(hex(QStringLiteral("1000")))});
        QTRY_COMPARE_WITH_TIMEOUT(statusOf("1000"), std::string("Reachable"), 5000);
        QStringList heard;
        connect(&client, &QWebSocket::textMessageReceived, this, [&heard](const QString &text) {
            const Json frame = parsed(text.toUtf8());
            if (frame.value("type", "") == "CONTACT_STATUS")
                heard << QString::fromStdString(frame["data"].value("Aor", "") + " " +
                                                frame["data"].value("Contactstatus", ""));
        });
        client.sendTextMessage(QStringLiteral(R"({"type":"REGISTER","username":"demo","exten":"1000"})"));
        QTRY_VERIFY_WITH_TIMEOUT(heard.contains(QStringLiteral("1000 Reachable")), 5000);
        QVERIFY2(heard.contains(QStringLiteral("1002 Unavailable")), qPrintable(heard.join(QLatin1Char(','))));
    }

    // Alice's greeting waits in the inbox, and she answers what is sent to her.
    void aliceChats()
    {
        QCOMPARE(pbx().messages.size(), std::size_t(1));
        QCOMPARE(pbx().messages[0].value("from", ""), std::string("alice"));
        QCOMPARE(pbx().messages[0].value("to", ""), std::string("demo"));
        QCOMPARE(pbx().inbox.size(), std::size_t(2));
        QVERIFY(pbx().onNewMessage);
        pbx().onNewMessage(Json{{"from", "demo"}, {"to", "alice"}, {"message", "hello"}});
        QTRY_COMPARE_WITH_TIMEOUT(pbx().messages.size(), std::size_t(2), 5000);
        QCOMPARE(pbx().messages[0].value("from", ""), std::string("alice"));
        // Only what is sent to her is answered.
        pbx().onNewMessage(Json{{"from", "demo"}, {"to", "bob"}, {"message", "hello"}});
        testsupport::expectQuietFor(1500ms);
        QCOMPARE(pbx().messages.size(), std::size_t(2));
        QCOMPARE(pbx().contacts.size(), std::size_t(2));
    }

    // The booking is on, one stay waits on the rooms' PBX, the drive's
    // pictures decode, and STATE holds both Kamailios' configs.
    void bookingDriveAndKamailios()
    {
        QVERIFY(_sim->state<sim::AppStart>().answer.value("booking_enabled", false));
        const auto &stays = _sim->state<sim::HotelBookings>().stays;
        QCOMPARE(stays.size(), std::size_t(1));
        QCOMPARE(stays[0].booking.at("room").value("sip_hostname", ""), ss(_rooms));
        QVERIFY(_sim->state<sim::PbxServers>().find(_rooms));

        const auto &files = _sim->state<sim::DriveFiles>().files;
        QVERIFY(files.size() >= 3);
        const simtest::Reply picture =
            testsupport::await(simtest::request(*_nam, "GET", QUrl(files[0].url)), "a drive picture");
        QCOMPARE(picture.status, 200);
        const QImage image = QImage::fromData(picture.body, "PNG");
        QCOMPARE(image.size(), QSize(300, 300));
        QVERIFY(image.pixelColor(10, 10) != image.pixelColor(150, 290));
        // A file set as wallpaper is shown from the API server's
        // "images/<file id>.png": that address serves the file's picture.
        const simtest::Reply wallpaper = testsupport::await(
            simtest::request(*_nam, "GET", QUrl(_sim->api().url() + QStringLiteral("/images/") + files[0].id + ".png")),
            "a wallpaper");
        QCOMPARE(wallpaper.status, 200);
        QCOMPARE(wallpaper.body, picture.body);
        const simtest::Reply unlisted = testsupport::await(
            simtest::request(*_nam, "GET", QUrl(_sim->api().url() + QStringLiteral("/images/no-such-file.png"))),
            "an unlisted wallpaper");
        QCOMPARE(unlisted.status, 404);

        for (const QString &folder : {QStringLiteral("kamailio"), QStringLiteral("kamailio-rooms")}) {
            QFile sip(_state->filePath(folder + QStringLiteral("/sip")));
            QVERIFY(sip.open(QIODevice::ReadOnly));
            QCOMPARE(QString::fromUtf8(sip.readAll()).section(QLatin1Char(' '), 0, 0),
                     folder == QLatin1String("kamailio") ? _address : _rooms);
        }
        QFile answerer(_state->filePath(QStringLiteral("answerer/settings.json")));
        QVERIFY(answerer.open(QIODevice::ReadOnly));
        QCOMPARE(answerer.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
    }
};

QUORVEL_TEST_MAIN(TestDemoService)
#include "tst_demo_service.moc"
