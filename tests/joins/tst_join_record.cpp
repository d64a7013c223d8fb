// The join record's JSON forms and its stored form, whose secrets go to the protected store.
#include "app/globals/globals.h"
#include "app/models/sip/sipJoinModel.h"
#include "base/console.h"
#include "base/endpoints.h"
#include "platform/prefs/fake_preferences.h"
#include "tests/joins/joinTestSupport.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_main.h"

#include <QCoro/QCoroTask>

namespace {

// Turns joins into JSON and back, and checks how saving splits them: the plain part goes under the
// preference key "sip_joins", the secrets of a join under "sip_joins/" plus its host name in the
// protected store. Most storage tests fill Globals::sip_joins or the plain text, save or load, and
// then look into both stores of the fake preferences. A test that saves and loads empties the map
// in between, because loading keeps entries that are not stored. No server takes part: init()
// resets Globals and hands it new preferences.
Json js(const QString &text)
{
    return Json::parse(text.toStdString());
}

// The four secret fields contain the word "secret", so one search of a text finds any of them, and
// the host name in the value tells whose it is. The network name "Lobby" is the counterpart that
// has to stay in the plain text.
std::shared_ptr<SipJoinModel> joinWithSecrets(const QString &host)
{
    auto j = std::make_shared<SipJoinModel>(host, QStringLiteral("APPROVED"));
    j->id = QStringLiteral("id-") + host;
    j->apikey = QStringLiteral("api-secret-") + host;
    j->kiv_key = QStringLiteral("key-secret-0123456789-") + host;
    j->kiv_iv = QStringLiteral("iv-secret-0123456789-") + host;
    j->wifi_password = QStringLiteral("wifi-secret-") + host;
    j->wifi_ssid = QStringLiteral("Lobby");
    return j;
}

} // namespace

class TestJoinRecord final : public QObject {
    Q_OBJECT

    platform::FakePreferences *_prefs = nullptr;

private Q_SLOTS:
    void init()
    {
        Globals::resetForTests();
        _prefs = new platform::FakePreferences();
        // Globals borrows the object; this class owns it and looks into its two stores directly.
        Globals::prefs = _prefs;
    }
    void cleanup()
    {
        // Globals is reset while the preferences still exist. Deleting them first would leave it
        // with a dangling pointer during the reset.
        Globals::resetForTests();
        delete _prefs;
    }

    void emptyRecord()
    {
        // Compared byte for byte, so the order of the keys is fixed as well as the defaults, such
        // as "911". For an empty record name, homepagetablabel and hostip are not written,
        // although the reader knows them.
        const QByteArray expected = R"({"id":"","hostname":"","status":"","roleId":"","apikey":"","kiv_key":"",)"
                                    R"("kiv_iv":"","tel_911":"911","imageurl":"","homepageurl":"","connected":false,)"
                                    R"("pingOK":false,"description":"","wifi_ssid":"","wifi_bssid":"",)"
                                    R"("wifi_password":""})";
        QCOMPARE(dumpJson(SipJoinModel::init()->toJson()), expected);
        // The colon is part of the value, and the port does not appear in the JSON form above.
        QCOMPARE(SipJoinModel::init()->port, QStringLiteral(":8180"));
        // No host name, no logo address.
        QCOMPARE(SipJoinModel::init()->logourl(), QString());
        // A host name that is refused yields an empty address, not an address built from a part of
        // the text.
        QCOMPARE(SipJoinModel(QStringLiteral("a.com/x@b"), QString()).logourl(), QString());
    }

    // What counts as a host name, and the logo address built from each: a
    // text that is refused gives none, one that is taken keeps its host.
    void hostCheck_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("host");
        QTest::newRow("DNS name") << "pbx1.example" << true;
        QTest::newRow("IPv4") << "127.0.0.7" << true;
        QTest::newRow("IPv6") << "::1" << true;
        // The part after the percent sign is the zone of a link-local address. It may be an
        // interface name or a number, and it has to survive into the logo address.
        QTest::newRow("IPv6 with an interface zone") << "fe80::1%eth0" << true;
        QTest::newRow("IPv6 with a numeric zone") << "fe80::1%2" << true;
        QTest::newRow("IPv6 zone naming another host") << "fe80::1%x@127.0.0.5:38643/p" << false;
        QTest::newRow("IPv6 zone with a path") << "fe80::1%x/logo?" << false;
        QTest::newRow("IPv6 empty zone") << "fe80::1%" << false;
        QTest::newRow("IPv6 zone with a blank") << "fe80::1%e th0" << false;
        QTest::newRow("user and path") << "a.com/x@b" << false;
        // The port is not part of a host name; the logo address gets its port from
        // Endpoints::pbxPort().
        QTest::newRow("port") << "pbx1.example:8180" << false;
        QTest::newRow("address and a blank") << "0 " << false;
        QTest::newRow("IPv4 and a blank") << "127.0.0.7 " << false;
        QTest::newRow("blank and IPv4") << " 127.0.0.7" << false;
        QTest::newRow("IPv4 and a tab") << "127.0.0.7\t" << false;
        // C string functions would stop at the NUL and see a valid "::1". The text is assembled as
        // a QString because a const char * column value would be cut at the same place.
        QTest::newRow("IPv6, NUL and more")
            << (QStringLiteral("::1") + QChar(0) + QStringLiteral("@127.0.0.5:1/p")) << false;
        QTest::newRow("IPv4, NUL and more") << (QStringLiteral("127.0.0.7") + QChar(0) + QStringLiteral("x")) << false;
        QTest::newRow("empty") << "" << false;
    }
    void hostCheck()
    {
        QFETCH(QString, text);
        QFETCH(bool, host);
        QCOMPARE(Endpoints::isHostName(text), host);
        const QString logo = SipJoinModel(text, QString()).logourl();
        if (!host) {
            QCOMPARE(logo, QString());
            return;
        }
        // The default tolerant mode repairs some mistakes in an address; strict mode makes a badly
        // built one fail here.
        const QUrl parsed(logo, QUrl::StrictMode);
        QVERIFY2(parsed.isValid(), qPrintable(logo));
        // The host must equal the whole input, so nothing of it has slipped into the user, port or
        // path.
        QCOMPARE(parsed.host(), text);
        QCOMPARE(parsed.port(), Endpoints::pbxPort());
        QCOMPARE(parsed.path(), QStringLiteral("/logo"));
        QVERIFY(parsed.userInfo().isEmpty());
    }

    void reader_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("ok");
        QTest::newRow("connected as text fails") << R"({"hostname":"h","connected":"yes"})" << false;
        QTest::newRow("pingOK as number fails") << R"({"hostname":"h","pingOK":1})" << false;
        // The number 112 is read as the text "112", and the id 7 likewise becomes text. The truth
        // values in the rows above get no such conversion.
        QTest::newRow("numbers become text") << R"({"hostname":"h","tel_911":112,"id":7})" << true;
        // A null counts like a missing key: tel_911 stays "911" and the read succeeds.
        QTest::newRow("nulls keep defaults") << R"({"hostname":"h","tel_911":null,"connected":null})" << true;
        QTest::newRow("not an object") << R"(["h"])" << false;
    }
    void reader()
    {
        QFETCH(QString, json);
        QFETCH(bool, ok);
        try {
            // The rows are well-formed JSON, so a failure is about the content. A row expected to
            // fail but read without an exception is caught by the QVERIFY that follows.
            auto j = SipJoinModel::fromJson(js(json));
            QVERIFY(ok);
            QCOMPARE(j->hostname, QStringLiteral("h"));
            // One check serves both rows that succeed: 112 from the number, 911 where the null
            // left the default.
            QVERIFY(j->tel_911 == QLatin1String("112") || j->tel_911 == QLatin1String("911"));
            QCOMPARE(j->roleId, QString()); // never read back
        } catch (const JsonReadError &) {
            QVERIFY(!ok);
        }
    }

    void readsEveryKey()
    {
        auto j = SipJoinModel::fromJson(
            js(R"({"id":"1","name":"Hotel","imageurl":"https://i/x.png","homepageurl":"hp","homepagetablabel":"Home",)"
               R"("description":"d","apikey":"a","kiv_key":"k","kiv_iv":"v","hostname":"pbx.example","tel_911":"112",)"
               R"("hostip":"127.0.0.9","status":"APPROVED","connected":true,"pingOK":true,"wifi_ssid":"s",)"
               R"("wifi_bssid":"b","wifi_password":"p","roleId":"admin"})"));
        QCOMPARE(j->name, QStringLiteral("Hotel"));
        QCOMPARE(j->homepagetablabel, QStringLiteral("Home"));
        QCOMPARE(j->hostip, QStringLiteral("127.0.0.9"));
        // The input says "admin", yet the field stays empty: roleId is written by toJson() but not
        // taken from stored or received text.
        QCOMPARE(j->roleId, QString());
        QVERIFY(j->connected && j->pingOK);
        // A given image address wins over the one that would be built from the host name
        // pbx.example.
        QCOMPARE(j->logourl(), QStringLiteral("https://i/x.png"));
        QVERIFY(j->toJson()["wifi_password"] == Json("p"));
    }

    // The plain file never holds a secret; the protected store gives them back.
    void storedFormSplitsSecrets()
    {
        Globals::sip_joins.insert(QStringLiteral("pbx1.example"), joinWithSecrets(QStringLiteral("pbx1.example")));
        Globals::sip_joins.insert(QStringLiteral("127.0.0.7"), joinWithSecrets(QStringLiteral("127.0.0.7")));
        testsupport::await(SipJoinModel::saveToPreferences(), "saving the joins");

        const QString plain = _prefs->plain.value(QStringLiteral("sip_joins"));
        QVERIFY(!plain.isEmpty());
        QVERIFY2(!plain.contains(QLatin1String("secret")), qPrintable(plain));
        // The key names must be absent too, not just the values; an empty "apikey" in the plain
        // text would fail here.
        for (const char *key : {"apikey", "kiv_key", "kiv_iv", "wifi_password"})
            QVERIFY(!plain.contains(QLatin1String(key)));
        // Shows that the split removes the secrets alone and leaves the other fields in place.
        QVERIFY(plain.contains(QLatin1String("Lobby")));
        // One entry per join, not per field: two joins with four secrets each give two entries.
        QCOMPARE(_prefs->secrets.size(), 2);
        QVERIFY(_prefs->secrets.contains(QStringLiteral("sip_joins/127.0.0.7")));

        Globals::sip_joins.clear();
        testsupport::await(SipJoinModel::loadFromPreferences(), "loading the joins");
        QVERIFY(Globals::sip_joins.keys() == (std::vector<QString>{"pbx1.example", "127.0.0.7"}));
        auto *j = Globals::sip_joins.find(QStringLiteral("127.0.0.7"));
        QCOMPARE((*j)->kiv_key, QStringLiteral("key-secret-0123456789-127.0.0.7"));
        QCOMPARE((*j)->wifi_password, QStringLiteral("wifi-secret-127.0.0.7"));
        QCOMPARE((*j)->status, QStringLiteral("APPROVED"));
    }

    // Loading replaces entries of the stored host names and keeps the others.
    void loadMergesIntoTheMap()
    {
        _prefs->plain.insert(QStringLiteral("sip_joins"),
                             QStringLiteral(R"({"a.example":{"hostname":"a.example","status":"X"}})"));
        auto other = std::make_shared<SipJoinModel>(QStringLiteral("b.example"), QString());
        auto old = std::make_shared<SipJoinModel>(QStringLiteral("a.example"), QStringLiteral("OLD"));
        Globals::sip_joins.insert(QStringLiteral("b.example"), other);
        Globals::sip_joins.insert(QStringLiteral("a.example"), old);
        testsupport::await(SipJoinModel::loadFromPreferences(), "loading into the joins");
        QCOMPARE(Globals::sip_joins.size(), 2u);
        // The join that is not stored is still the same object, so pointers others hold to it stay
        // current.
        QVERIFY(*Globals::sip_joins.find(QStringLiteral("b.example")) == other);
        QCOMPARE((*Globals::sip_joins.find(QStringLiteral("a.example")))->status, QStringLiteral("X"));
        // The stored join replaces the object instead of updating it. Whoever still holds the old
        // pointer keeps the status "OLD".
        QVERIFY(*Globals::sip_joins.find(QStringLiteral("a.example")) != old);
    }

    void emptyStoredForms_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("after");
        QTest::newRow("{}") << "{}"
                            << "";
        QTest::newRow("[]") << "[]"
                            << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void emptyStoredForms()
    {
        QFETCH(QString, stored);
        QFETCH(QString, after);
        _prefs->plain.insert(QStringLiteral("sip_joins"), stored);
        testsupport::await(SipJoinModel::loadFromPreferences(), "loading the empty stored forms");
        QVERIFY(Globals::sip_joins.empty());
        // "{}" and "[]" both mean no joins, and the load rewrites them as an empty text, the form
        // that saving an empty map also leaves.
        QCOMPARE(_prefs->plain.value(QStringLiteral("sip_joins")), after);
    }

    void badStoredForms_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("not JSON") << "{oops";
        // An empty list passes as no joins, as the test above shows; a list with content is an
        // error.
        QTest::newRow("a list") << R"(["a"])";
        QTest::newRow("connected not a truth value") << R"({"a.example":{"hostname":"a.example","connected":"1"}})";
        // A million open brackets would exhaust the stack of a parser that calls itself per level.
        // The load has to end in an ordinary failure instead.
        QTest::newRow("a join nested a million deep")
            << QString::fromLatin1(QByteArray(R"({"a.example":{"hostname":"a.example","x":)") +
                                   QByteArray(1000000, '[') + QByteArray(1000000, ']') + "}}");
    }
    void badStoredForms()
    {
        QFETCH(QString, stored);
        _prefs->plain.insert(QStringLiteral("sip_joins"), stored);
        // The failure must come out of the awaited task, so the caller learns of it instead of
        // getting an empty list in silence.
        QVERIFY(jointest::failureOf(SipJoinModel::loadFromPreferences(), "loading a bad stored form"));
        QVERIFY(Globals::sip_joins.empty());
    }

    // Values an older run left in the plain file are used, then moved to the protected store.
    void olderPlainSecretsMove()
    {
        _prefs->plain.insert(
            QStringLiteral("sip_joins"),
            QStringLiteral(R"({"old.example":{"hostname":"old.example","kiv_key":"0123456789abcdefXX",)"
                           R"("kiv_iv":"fedcba9876543210","apikey":"A","wifi_password":"W"}})"));
        // The load alone does the move: no save is called before both stores are checked.
        testsupport::await(SipJoinModel::loadFromPreferences(), "loading the plain secrets of an older run");
        auto *j = Globals::sip_joins.find(QStringLiteral("old.example"));
        QVERIFY(j);
        // The key has 18 characters, and the closing XX shows that it is kept whole. The search of
        // the plain text below uses the first 16, so a shortened copy would be found too.
        QCOMPARE((*j)->kiv_key, QStringLiteral("0123456789abcdefXX"));
        const QString plain = _prefs->plain.value(QStringLiteral("sip_joins"));
        QVERIFY2(!plain.contains(QLatin1String("kiv_key")) && !plain.contains(QLatin1String("0123456789abcdef")),
                 qPrintable(plain));
        QVERIFY(plain.contains(QLatin1String("old.example")));
        QVERIFY(_prefs->secrets.value(QStringLiteral("sip_joins/old.example"))
                    .contains(QLatin1String("0123456789abcdefXX")));
    }

    // Removing the last join rewrites the stored form, and its secrets go too.
    void lastJoinLeaves()
    {
        Globals::sip_joins.insert(QStringLiteral("a.example"), joinWithSecrets(QStringLiteral("a.example")));
        Globals::sip_joins.insert(QStringLiteral("b.example"), joinWithSecrets(QStringLiteral("b.example")));
        testsupport::await(SipJoinModel::saveToPreferences(), "saving two joins");
        // Erasing from the map touches no store. It is the next save that drops the secrets of a
        // host no longer in the map.
        Globals::sip_joins.erase(QStringLiteral("a.example"));
        testsupport::await(SipJoinModel::saveToPreferences(), "saving one join");
        QCOMPARE(_prefs->secrets.keys(), QStringList{QStringLiteral("sip_joins/b.example")});
        Globals::sip_joins.erase(QStringLiteral("b.example"));
        // Saving an empty map must still write: if it returned early, the text and the secret of
        // b.example would remain and the next load would bring that join back.
        testsupport::await(SipJoinModel::saveToPreferences(), "saving no join");
        QCOMPARE(_prefs->plain.value(QStringLiteral("sip_joins"), QStringLiteral("<absent>")), QString());
        QVERIFY(_prefs->secrets.isEmpty());

        testsupport::await(SipJoinModel::loadFromPreferences(), "loading no join");
        QVERIFY(Globals::sip_joins.empty());
    }

    // A server's text is stored the same way; a name that is not a host name
    // never becomes a store key and is not loaded.
    void serverTextAndBadHostNames()
    {
        // The text goes to the stores without passing through Globals::sip_joins, so the split and
        // the check of the host name have to work on the text itself.
        testsupport::await(SipJoinModel::saveToPreferencesFromString(QStringLiteral(
                               R"({"good.example":{"hostname":"good.example","kiv_key":"K1","apikey":"A1"},)"
                               R"("bad/../name":{"hostname":"bad/../name","kiv_key":"K2"}})")),
                           "saving the server's text");
        const QString plain = _prefs->plain.value(QStringLiteral("sip_joins"));
        // K1 has moved to the protected store. K2 belongs to a refused name and is kept in neither
        // place.
        QVERIFY(!plain.contains(QLatin1String("K1")) && !plain.contains(QLatin1String("K2")));
        QCOMPARE(_prefs->secrets.keys(), QStringList{QStringLiteral("sip_joins/good.example")});

        // Capturing starts after the save, so the message checked below comes from the load.
        console::Capture capture;
        testsupport::await(SipJoinModel::loadFromPreferences(), "loading the server's text");
        QVERIFY(Globals::sip_joins.keys() == std::vector<QString>{QStringLiteral("good.example")});
        QCOMPARE((*Globals::sip_joins.find(QStringLiteral("good.example")))->kiv_key, QStringLiteral("K1"));
        QVERIFY(capture.contains(QStringLiteral("not a host name")));
    }

    void withoutPreferencesNothingHappens()
    {
        // Only the pointer in Globals is cleared. _prefs still owns the object, so the checks
        // below can look into it and cleanup() can delete it.
        Globals::prefs = nullptr;
        Globals::sip_joins.insert(QStringLiteral("a.example"), joinWithSecrets(QStringLiteral("a.example")));
        testsupport::await(SipJoinModel::saveToPreferences(), "saving without preferences");
        testsupport::await(SipJoinModel::loadFromPreferences(), "loading without preferences");
        QVERIFY(_prefs->plain.isEmpty());
        QVERIFY(_prefs->secrets.isEmpty());
        // Loading without preferences leaves the map as it was instead of emptying it.
        QCOMPARE(Globals::sip_joins.size(), 1u);
    }
};

QUORVEL_TEST_MAIN(TestJoinRecord)
#include "tst_join_record.moc"
