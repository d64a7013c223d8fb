// What Globals::initApp restores, and where the credentials are kept.
#include "app/globals/globals.h"
#include "app/models/deviceModel.h"
#include "app/models/loginModel.h"
#include "app/models/sessionModel.h"
#include "base/console.h"
#include "platform/prefs/fake_preferences.h"
#include "tests/session/session_support.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_main.h"

namespace {
// The session names "old-device", an id that no test stores as device_uuid, so a check on the
// device id shows whether the stored session or the preferences supplied it. "sid-1" is the mark
// that later checks search for in the stored text.
const QString kSession =
    QStringLiteral(R"({"sessionId":"sid-1","expire":5,"user":{"username":"ann"},"device":{"id":"old-device"}})");
}

// The tests fill the fake's plain and secrets maps directly, run the start, then read the maps and
// Globals back. Q_OBJECT in a .cpp file needs the generated .moc included at the end of it.
class TestStoredSession final : public QObject {
    Q_OBJECT
private:
    // Borrowed from the installed fake platform and set again by init(); nothing here deletes it.
    platform::FakePreferences *_prefs = nullptr;

private Q_SLOTS:
    // Qt Test runs this before each test function and before each data row, so rows do not build
    // on one another.
    void init()
    {
        Globals::resetForTests();
        _prefs = sessiontest::FakePlatform::install().prefs;
    }

    // No login stored: the new device id is kept; an empty session is stored.
    void firstStartEver()
    {
        testsupport::await(Globals::initApp(), "the first start");
        // A UUID written without braces has 32 hex digits and 4 hyphens, 36 characters; with
        // braces it would be 38.
        QCOMPARE(Globals::device->id.size(), 36);
        QCOMPARE(_prefs->plain.value(QStringLiteral("device_uuid")), Globals::device->id);
        // This compares the objects, not their ids: after a start the session and the globals
        // share one device.
        QCOMPARE(Globals::session->device, Globals::device);
        const Json stored = Json::parse(_prefs->secrets.value(QStringLiteral("session")).toStdString());
        QVERIFY(stored["sessionId"] == "");
        QVERIFY(stored["expire"].is_null());
        QVERIFY(stored["device"]["id"] == ss(Globals::device->id));
    }

    // A login the protected store did not keep (none on this machine) or did
    // not give back takes the stored session along, and nothing else: the
    // device id, the joins and their selection are there for the next start.
    void startWithoutStoredLoginKeepsThePreferences_data()
    {
        QTest::addColumn<bool>("keepsSecrets");
        QTest::addColumn<QString>("login"); // "<none>": absent
        QTest::newRow("no protected store") << false << "<none>";
        QTest::newRow("login absent") << true << "<none>";
        QTest::newRow("login empty") << true << "";
    }
    void startWithoutStoredLoginKeepsThePreferences()
    {
        QFETCH(bool, keepsSecrets);
        QFETCH(QString, login);
        _prefs->keepsSecrets = keepsSecrets;
        // The copy stays untouched, so comparing the whole map after the start catches a key that
        // was added, removed or changed, not just the ones named here.
        const QMap<QString, QString> plain{
            {QStringLiteral("device_uuid"), QStringLiteral("this-device")},
            {QStringLiteral("sip_joins"), QStringLiteral(R"({"pbx.example":{"hostname":"pbx.example"}})")},
            {QStringLiteral("sips"), QStringLiteral(R"([{"auth_user":"1000","sip_server":"pbx.example"}])")},
            {QStringLiteral("sip_selected_hostname"), QStringLiteral("pbx.example")},
            {QStringLiteral("sip_selected_extension"), QStringLiteral("1000")}};
        _prefs->plain = plain;
        if (login != QLatin1String("<none>"))
            _prefs->secrets.insert(QStringLiteral("login"), login);
        // Every row has a stored session, so the empty session id checked below means that it was
        // dropped, not that there was none.
        _prefs->secrets.insert(QStringLiteral("session"), kSession);
        _prefs->secrets.insert(QStringLiteral("sip_joins/pbx.example"), QStringLiteral(R"({"kiv_key":"k"})"));
        testsupport::await(Globals::initApp(), "the start without a stored login");
        QCOMPARE(Globals::device->id, QStringLiteral("this-device"));
        QCOMPARE(_prefs->plain, plain);
        QCOMPARE(_prefs->secrets.value(QStringLiteral("sip_joins/pbx.example")), QStringLiteral(R"({"kiv_key":"k"})"));
        QCOMPARE(Globals::session->sessionId, QString());
        // An empty session may be stored in its place. Only the old id must be gone, and a missing
        // key passes too, because value() then gives an empty string.
        QVERIFY(!_prefs->secrets.value(QStringLiteral("session")).contains(QStringLiteral("sid-1")));
    }

    void restoresAndRebindsTheDevice()
    {
        // The preferences say "this-device" and the stored session says "old-device". The id from
        // the preferences must win, while the session id and the user come from the session.
        _prefs->plain.insert(QStringLiteral("device_uuid"), QStringLiteral("this-device"));
        _prefs->secrets.insert(QStringLiteral("login"), QStringLiteral("tok"));
        _prefs->secrets.insert(QStringLiteral("session"), kSession);
        testsupport::await(Globals::initApp(), "the start with a stored session");
        QCOMPARE(Globals::device->id, QStringLiteral("this-device"));
        QCOMPARE(Globals::session->sessionId, QStringLiteral("sid-1"));
        QCOMPARE(Globals::session->user.username, QStringLiteral("ann"));
        QVERIFY(Globals::session->loaded);
        QCOMPARE(Globals::session->device, Globals::device);
        // The text put in above holds only "old-device", so finding "this-device" proves that the
        // session was written back after its device was replaced.
        QVERIFY(_prefs->secrets.value(QStringLiteral("session")).contains(QStringLiteral("this-device")));
        QCOMPARE(_prefs->plain.value(QStringLiteral("device_uuid")), QStringLiteral("this-device"));
    }

    // Values an older run left in the plain file are read, moved and deleted.
    void legacyPlainValuesMove()
    {
        // Both values are put in the plain map only, so what the secrets map holds afterwards was
        // moved there by the start.
        _prefs->plain.insert(QStringLiteral("login"), QStringLiteral("legacy-token"));
        _prefs->plain.insert(QStringLiteral("session"), kSession);
        testsupport::await(Globals::initApp(), "the start with plain values of an older run");
        QCOMPARE(Globals::session->sessionId, QStringLiteral("sid-1"));
        QVERIFY(!_prefs->plain.contains(QStringLiteral("login")));
        QVERIFY(!_prefs->plain.contains(QStringLiteral("session")));
        QCOMPARE(_prefs->secrets.value(QStringLiteral("login")), QStringLiteral("legacy-token"));
        QVERIFY(_prefs->secrets.value(QStringLiteral("session")).contains(QStringLiteral("sid-1")));
    }

    // Both rows carry "sid-secret" to show whether stored text leaks into the log. In the second
    // row the brackets balance, so the text is well-formed JSON and only its depth is the trouble:
    // code that calls itself once per level would need a million frames.
    void brokenStoredSession_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("not JSON") << "not json sid-secret";
        QTest::newRow("nested a million deep")
            << QString::fromLatin1(QByteArray(R"({"sessionId":"sid-secret","user":)") + QByteArray(1000000, '[') +
                                   QByteArray(1000000, ']') + "}");
    }
    void brokenStoredSession()
    {
        QFETCH(QString, stored);
        // The capture has to exist before the start, or the message checked below would be printed
        // without being recorded.
        console::Capture capture;
        _prefs->secrets.insert(QStringLiteral("login"), QStringLiteral("tok"));
        _prefs->secrets.insert(QStringLiteral("session"), stored);
        testsupport::await(Globals::initApp(), "the start with a broken session");
        // The failure must be reported, but without quoting the stored text, and the start must
        // still end with a device id.
        QVERIFY(capture.contains(QStringLiteral("initApp()ex=")));
        QVERIFY(!capture.text().contains(QStringLiteral("sid-secret")));
        QVERIFY(!Globals::device->id.isEmpty());
    }

    void login()
    {
        // Globals::prefs is assigned only further down. Until then a save must finish without
        // writing, and a reset must still clear the fields in memory.
        Globals::login.logintoken = QStringLiteral("t-1");
        testsupport::await(Globals::login.saveToPreferences(), "saving the login before the store opens");
        QVERIFY(_prefs->secrets.isEmpty()); // the store is not open yet
        Globals::login.username = QStringLiteral("ann");
        testsupport::await(LoginModel::reset(), "the login reset");
        QCOMPARE(Globals::login.username, QString());

        // Assigning the fake opens the store without running initApp, so only the login code
        // touches the maps.
        Globals::prefs = _prefs;
        Globals::login.logintoken = QStringLiteral("t-2");
        testsupport::await(Globals::login.saveToPreferences(), "saving the login");
        QCOMPARE(_prefs->secrets.value(QStringLiteral("login")), QStringLiteral("t-2"));
        QVERIFY(_prefs->plain.isEmpty());
        testsupport::await(LoginModel::reset(), "the login reset");
        // value() gives an empty string for a removed key and for an emptied one, so either form
        // of clearing passes.
        QCOMPARE(_prefs->secrets.value(QStringLiteral("login")), QString());
        QCOMPARE(Globals::login.logintoken, QString());
    }

    void emptySessionHasItsOwnDevice()
    {
        Globals::prefs = _prefs;
        _prefs->plain.insert(QStringLiteral("device_uuid"), QStringLiteral("dev"));
        // The device id is read from the preferences, here "dev", into a device object of the
        // session's own. This differs from the state after initApp, where the session shares
        // Globals::device.
        auto s = testsupport::await(SessionModel::createEmptySession(), "the empty session");
        QCOMPARE(s->device->id, QStringLiteral("dev"));
        QVERIFY(s->device != Globals::device);
        QVERIFY(!s->expire);
    }
};

QUORVEL_TEST_MAIN(TestStoredSession)
#include "tst_stored_session.moc"
