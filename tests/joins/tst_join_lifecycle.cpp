// Loading the joins with the saved selection, registering, switching and
// leaving, against two simulated PBX servers and the central API.
#include "app/globals/bus_message.h"
#include "app/globals/common.h"
#include "app/globals/globals.h"
#include "app/models/myPhone/extensionModel.h"
#include "app/models/sessionModel.h"
#include "app/models/sip/sipJoinModel.h"
#include "app/models/sip/sipModel.h"
#include "base/console.h"
#include "platform/prefs/fake_preferences.h"
#include "platform/prefs/system_preferences.h"
#include "sim/central/myphone_joins.h"
#include "tests/joins/joinTestSupport.h"
#include "tests/joins/pbxFixture.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_main.h"

#include <QFile>

#include <QCoro/QCoroTask>

using namespace std::chrono_literals;

// Runs the join code against simulated servers and checks the traces it leaves. The usual path is
// listBoth(), which fills the central list, then load(), which pulls that list in, after which a
// test changes a join and looks at the maps and selections in Globals, the stored preferences, the
// reports the central API got, the collected messages and the request log. listBoth() has to come
// before load(), since an unfilled list loads as no joins. Where a test asks whether an action
// sent anything, it notes the log's count first, because loading already causes traffic. The
// fixture is rebuilt between tests.
class TestJoinLifecycle final : public QObject {
    Q_OBJECT

    std::unique_ptr<jointest::PbxFixture> _f;

    // A reference into the running simulator: what a test writes to joins is what the next list
    // request finds, and reports.back() is the report that came in last.
    sim::MyPhoneJoins &central() { return _f->sim->state<sim::MyPhoneJoins>(); }
    QString hostA() const { return _f->a->host(); }
    QString hostB() const { return _f->b->host(); }
    platform::FakePreferences &fake() { return _f->fake(); }

    // The central API lists both PBX servers as approved joins of "ann".
    void listBoth()
    {
        Json joins = Json::object();
        // A goes in before B, and the tests lean on it: the loaded keys are compared as {A, B}, in
        // that order.
        for (const QString &host : {hostA(), hostB()})
            joins[ss(host)] = {{"id", ss("id-" + host)}, {"hostname", ss(host)}, {"status", "APPROVED"}};
        central().joins[QStringLiteral("ann")] = joins;
    }

    void load()
    {
        // Messages of an earlier load are dropped first, or an old "loaded" would satisfy the wait
        // below. That wait retries because the message may arrive after the awaited task has
        // ended.
        _f->home.clear();
        testsupport::await(SipJoinModel::loadFromHttpOrLocal(), "loading the joins");
        QTRY_VERIFY(jointest::actions(_f->home).contains(QStringLiteral("loaded")));
    }

    // find() gives a pointer that is dereferenced unchecked, so the host must be in the map; where
    // a join should be gone, the tests ask contains() instead. The returned shared pointer also
    // keeps the join alive while its own remove() takes it out of the map.
    std::shared_ptr<SipJoinModel> join(const QString &host) { return *Globals::sip_joins.find(host); }

private Q_SLOTS:
    void init()
    {
        _f = std::make_unique<jointest::PbxFixture>();
        QVERIFY(_f->start());
    }
    void cleanup()
    {
        // The problems are copied out while the fixture still exists. The check comes last,
        // because a failing QVERIFY2 returns at once and would skip the teardown.
        const QString problems = _f->problems();
        _f.reset();
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }

    // Qt calls this before init(), when there is no fixture to ask for host names. The rows
    // therefore name the servers by letter, and the test translates the letters.
    void restoresSavedSelection_data()
    {
        QTest::addColumn<QString>("savedHost"); // "A", "B", "gone" or ""
        QTest::addColumn<QString>("savedExtension");
        QTest::addColumn<QString>("host"); // selected afterwards
        QTest::addColumn<QString>("extension");
        QTest::newRow("saved pair") << "B"
                                    << "202"
                                    << "B"
                                    << "202";
        // The saved host still counts when its extension does not: B has 201 and 202 but no 205,
        // so the choice falls on B's first account, 201.
        QTest::newRow("saved extension is gone") << "B"
                                                 << "205"
                                                 << "B"
                                                 << "201";
        // The saved 202 exists on B, but it was saved for another host. It must not be matched by
        // number alone, so the expected choice is A with 101.
        QTest::newRow("saved host is gone") << "gone"
                                            << "202"
                                            << "A"
                                            << "101";
        QTest::newRow("nothing saved") << ""
                                       << ""
                                       << "A"
                                       << "101";
    }
    void restoresSavedSelection()
    {
        QFETCH(QString, savedHost);
        QFETCH(QString, savedExtension);
        QFETCH(QString, host);
        QFETCH(QString, extension);
        // Text other than "A" and "B" passes through unchanged, so "gone" is stored as a host name
        // that no join has.
        auto hostOf = [this](const QString &letter) {
            return letter == QLatin1String("A") ? hostA() : letter == QLatin1String("B") ? hostB() : letter;
        };
        listBoth();
        // The row without a saved host leaves both keys absent instead of storing empty texts.
        if (!savedHost.isEmpty()) {
            fake().plain.insert(QStringLiteral("sip_selected_hostname"), hostOf(savedHost));
            fake().plain.insert(QStringLiteral("sip_selected_extension"), savedExtension);
        }
        load();

        QCOMPARE(Globals::sip_joins.keys(), (std::vector<QString>{hostA(), hostB()}));
        QCOMPARE(jointest::accountsOf(hostA()), (QStringList{"101", "102"}));
        QCOMPARE(jointest::accountsOf(hostB()), (QStringList{"201", "202"}));
        QCOMPARE(Globals::sipjoinSelected->hostname, hostOf(host));
        QCOMPARE(Globals::sipSelected->sip_server, hostOf(host));
        QCOMPARE(Globals::sipSelected->auth_user, extension);
        QVERIFY(join(hostA())->connected && join(hostB())->connected);
        // A choice made here (not restored) is saved at once.
        if (savedHost != QLatin1String("B")) {
            // Both rows that get here, "gone" and the empty one, end at A with 101, so the
            // expected values can be fixed. For "gone" this also shows that the outdated pair was
            // overwritten.
            QCOMPARE(fake().plain.value(QStringLiteral("sip_selected_hostname")), hostA());
            QCOMPARE(fake().plain.value(QStringLiteral("sip_selected_extension")), QStringLiteral("101"));
        }
        // The registration of all accounts runs: each server is pinged for its two accounts.
        QTRY_VERIFY(_f->sim->log().count(hostB(), QStringLiteral("/api")) >= 3);
    }

    void loadOutcomes()
    {
        // Offline: nothing is sent, only "no_internet".
        Globals::connectivityResult = platform::ConnectivityResult::none;
        testsupport::await(SipJoinModel::loadFromHttpOrLocal(), "loading the joins while offline");
        QTRY_COMPARE(jointest::actions(_f->home), QStringList{QStringLiteral("no_internet")});
        // This looks at the log of the whole run, so the offline case has to stay ahead of the
        // cases that reach a server.
        QCOMPARE(_f->sim->log().entries().size(), 0u);
        // Without this the forced result would stay in force, and the loads below would end at
        // "no_internet" too.
        Globals::connectivityResult.reset();

        // The central API refuses: the joins in memory stay.
        auto kept = std::make_shared<SipJoinModel>(hostA(), QStringLiteral("APPROVED"));
        Globals::sip_joins.insert(hostA(), kept);
        _f->home.clear();
        // The prepared answer serves one request. The next load gets the simulator's own list
        // again.
        _f->sim->api().answerOnce("POST", QStringLiteral("/api/myphone"), sim::Response::json(Json::object(), 500));
        testsupport::await(SipJoinModel::loadFromHttpOrLocal(), "loading the joins on a refusal");
        QTRY_COMPARE(jointest::actions(_f->home), QStringList{QStringLiteral("server_error")});
        // Compares pointers: the very object must survive the refusal, not an equal one built
        // anew.
        QVERIFY(*Globals::sip_joins.find(hostA()) == kept);

        // No joins: the map empties, "" is stored, "loaded" all the same.
        fake().plain.insert(QStringLiteral("sip_joins"), QStringLiteral(R"({"x.example":{"hostname":"x.example"}})"));
        load();
        QVERIFY(Globals::sip_joins.empty());
        // "<absent>" is what value() returns for a missing key, so this passes only if the key is
        // there and holds an empty text.
        QCOMPARE(fake().plain.value(QStringLiteral("sip_joins"), QStringLiteral("<absent>")), QString());

        // A list that is not an object: printed, nothing posted.
        _f->home.clear();
        _f->sim->api().answerOnce("POST", QStringLiteral("/api/myphone"), sim::Response::json(Json::array({1})));
        // Called directly, since load() would wait for a "loaded" message that must not come here.
        testsupport::await(SipJoinModel::loadFromHttpOrLocal(), "loading a list that is not an object");
        // That nothing arrives cannot be polled for, so the test gives a late message a fixed time
        // to show up before it checks for none.
        testsupport::expectQuietFor(20ms);
        QVERIFY(_f->home.isEmpty());
        QVERIFY(_f->console.contains(QStringLiteral("570.1: ex=")));

        // A name that is not a host name is never joined.
        central().joins[QStringLiteral("ann")] = {{"bad/host", {{"hostname", "bad/host"}, {"status", "APPROVED"}}}};
        // The refused name does not fail the load: "loaded" is still posted, and the map is simply
        // empty.
        load();
        QVERIFY(Globals::sip_joins.empty());
    }

    // A removed join takes its accounts with it; re-registration never brings it back.
    void removeLeavesForGood()
    {
        listBoth();
        load();
        // Loading starts a registration that goes on in the background. It has to be over before
        // the counts below are taken, or its late requests would look like new ones.
        QTRY_VERIFY(_f->sim->log().count(hostA(), QStringLiteral("/api")) >= 3);
        QTest::qWait(50); // let the registration of the load finish

        QVERIFY(testsupport::await(join(hostA())->remove(), "removing join A"));
        QCOMPARE(jointest::accountsOf(hostA()), QStringList());
        QVERIFY(!Globals::sip_joins.contains(hostA()));
        QVERIFY(!fake().plain.value(QStringLiteral("sip_joins")).contains(hostA()));
        QVERIFY(!fake().secrets.contains(QStringLiteral("sip_joins/") + hostA()));
        // A report is an object keyed by host name, so a join that left must be missing as a key,
        // not listed with another status.
        QVERIFY(!central().reports.back().contains(ss(hostA())));

        const int asked = _f->sim->log().count(hostA());
        const int askedB = _f->sim->log().count(hostB());
        testsupport::await(Globals::registerAllSipsIfNeeded(), "registering every account");
        QCOMPARE(_f->sim->log().count(hostA()), asked);
        // B's accounts 201 and 202 cause one request each. The rise by two proves that the
        // registration really ran, which gives the unchanged count of A its meaning.
        QCOMPARE(_f->sim->log().count(hostB()), askedB + 2);

        // The last join leaves: the stored form is rewritten and nothing comes back.
        QVERIFY(testsupport::await(join(hostB())->remove(), "removing join B"));
        QCOMPARE(fake().plain.value(QStringLiteral("sip_joins"), QStringLiteral("<absent>")), QString());
        QVERIFY(fake().secrets.isEmpty());
        // Reads the stored form back, to show that neither store still holds anything a later
        // start could revive.
        testsupport::await(SipJoinModel::loadFromPreferences(), "loading the joins");
        QVERIFY(Globals::sip_joins.empty());
        QVERIFY(Globals::sips.empty());

        QVERIFY(!testsupport::await(SipJoinModel::init()->remove(), "removing a join with no host"));
    }

    void serverDropsAJoin()
    {
        listBoth();
        load();
        QVERIFY(testsupport::await(join(hostB())->getMyQvUserIfNeeded(false, false), "the user of join B"));
        testsupport::await(join(hostB())->disjoined(), "the server dropping join B");
        QTRY_VERIFY(jointest::actions(_f->main).contains(QStringLiteral("disjoined")));
        QCOMPARE(jointest::accountsOf(hostB()), QStringList());
        QVERIFY(!Globals::sip_joins.contains(hostB()));
        QVERIFY(!fake().plain.value(QStringLiteral("sip_joins")).contains(hostB()));
        // The drop sends a new report of the joins that remain, so A is in it and B is not.
        QVERIFY(central().reports.back().contains(ss(hostA())));
        QVERIFY(!central().reports.back().contains(ss(hostB())));

        // A join the server dropped while the list reloads is not registered again.
        for (const Json &record : jointest::PbxFixture::accounts(hostB(), 201, 1))
            Globals::sips.push_back(SipModel::fromJson(record));
        // B's account 201 was just put back into the list by hand, while no join holds its host.
        // Registering must skip it, so the count stays and the console gives the reason.
        const int asked = _f->sim->log().count(hostB());
        testsupport::await(Globals::registerAllSipsIfNeeded(), "registering every account");
        QCOMPARE(_f->sim->log().count(hostB()), asked);
        QVERIFY(_f->console.contains(QStringLiteral("565.2: no join holds ")));
    }

    void disconnect()
    {
        listBoth();
        load();
        QCOMPARE(Globals::sipjoinSelected->hostname, hostA());
        // Both collections are emptied so that the comparisons below can demand exactly one
        // "reload" in each.
        _f->main.clear();
        _f->home.clear();
        QVERIFY(testsupport::await(join(hostA())->disconnect(), "disconnecting join A"));
        // Unlike remove(), a disconnect keeps the join in the map under a new status, so
        // join(hostA()) may still be called.
        QCOMPARE(join(hostA())->status, QStringLiteral("DISCONNECTED"));
        QVERIFY(!join(hostA())->connected);
        QCOMPARE(jointest::accountsOf(hostA()), QStringList());
        QCOMPARE(jointest::accountsOf(hostB()).size(), 2);
        // The selection is split here: the account is emptied because it left, while the join
        // stays selected.
        QCOMPARE(Globals::sipSelected->sip_server, QString());
        QCOMPARE(Globals::sipjoinSelected->hostname, hostA());
        // dumpJson() gives JSON text, so the quotation marks belong to the expected bytes.
        QCOMPARE(dumpJson(central().reports.back()[ss(hostA())]["status"]), QByteArray(R"("DISCONNECTED")"));
        QTRY_COMPARE(jointest::actions(_f->main), QStringList{QStringLiteral("reload")});
        QTRY_COMPARE(jointest::actions(_f->home), QStringList{QStringLiteral("reload")});

        // A report the central API refuses: false, and no reload later.
        _f->main.clear();
        _f->home.clear();
        _f->sim->api().answerOnce("POST", QStringLiteral("/api/myphone"), sim::Response::json(Json::object(), 500));
        QVERIFY(!testsupport::await(join(hostB())->disconnect(), "the refused disconnect of join B"));
        // A reload posted with a delay is noticed only if it falls within this time, so shortening
        // it weakens the check.
        testsupport::expectQuietFor(150ms);
        QVERIFY(_f->main.isEmpty() && _f->home.isEmpty());
    }

    void disconnectExtension()
    {
        listBoth();
        load();
        // No join has this host name, so the call must end without posting a reload.
        testsupport::await(Globals::disconnectExtension(QStringLiteral("not.joined.example")),
                           "disconnecting an unknown join");
        testsupport::expectQuietFor(20ms);
        QVERIFY(_f->main.isEmpty());

        // Leaving the selected join selects another approved one.
        QCOMPARE(Globals::sipjoinSelected->hostname, hostA());
        // Differs from calling disconnect() on the join, which leaves A selected with no account:
        // here the join and the account both move to B, and the new host is stored.
        testsupport::await(Globals::disconnectExtension(hostA()), "disconnecting join A's extension");
        QCOMPARE(Globals::sipjoinSelected->hostname, hostB());
        QCOMPARE(Globals::sipSelected->auth_user, QStringLiteral("201"));
        QCOMPARE(fake().plain.value(QStringLiteral("sip_selected_hostname")), hostB());
        QTRY_VERIFY(jointest::actions(_f->main).contains(QStringLiteral("reload")));
    }

    void switchingJoins()
    {
        listBoth();
        load();
        // Set after the load, so the name can reach selectedExten only through a request made by
        // showExtensions().
        _f->b->extensions = {{{"number", "201"}, {"name", "Front desk"}}};
        // An account of A with B's first extension number is selected.
        auto twin = SipModel::fromJson(jointest::PbxFixture::accounts(hostA(), 201, 1)[0]);
        // A choice that compared numbers alone would take 201 as already selected and keep A's
        // account. The check of sip_server below tells the two apart.
        Globals::sipSelected = twin;
        QVERIFY(testsupport::await(Globals::showExtensions(join(hostB())), "showing join B's extensions"));
        QCOMPARE(Globals::sipjoinSelected->hostname, hostB());
        QCOMPARE(Globals::sipSelected->sip_server, hostB());
        QVERIFY(Globals::selectedExten);
        QCOMPARE(Globals::selectedExten->name, QStringLiteral("Front desk"));

        // A join that cannot be joined is not selected.
        auto gone = std::make_shared<SipJoinModel>(_f->unusedHost(), QStringLiteral("WAITING_APPROVAL"));
        Globals::sip_joins.insert(gone->hostname, gone);
        QVERIFY(!testsupport::await(Globals::showExtensions(gone), "showing the extensions of a gone server"));
        // The status moves from WAITING_APPROVAL to APPROVED even though the call fails; what must
        // not move is the selection.
        QCOMPARE(gone->status, QStringLiteral("APPROVED"));
        QCOMPARE(Globals::sipjoinSelected->hostname, hostB());
    }

    void selectedExtensionWithoutAccount()
    {
        // A join is selected but Globals::sips is empty. The lookup must give up before it sends a
        // request, which the empty log confirms.
        Globals::sipjoinSelected = std::make_shared<SipJoinModel>(hostA(), QStringLiteral("APPROVED"));
        QVERIFY(!testsupport::await(Globals::getSelectedExten(), "the selected extension without an account"));
        QCOMPARE(_f->sim->log().entries().size(), 0u);
    }

    void unreachableAccountServer()
    {
        const QString gone = _f->unusedHost();
        // The join is needed beside the account: without it, registering would stop at "no join
        // holds" and never ping the host.
        Globals::sip_joins.insert(gone, std::make_shared<SipJoinModel>(gone, QStringLiteral("APPROVED")));
        Globals::sips.push_back(SipModel::fromJson(jointest::PbxFixture::accounts(gone, 301, 1)[0]));
        testsupport::await(Globals::registerAllSipsIfNeeded(), "registering on an unreachable server");
        QVERIFY(_f->console.contains(QStringLiteral("565: httpQvPing FALSE for ") + gone));
    }

    void resetSession()
    {
        listBoth();
        load();
        testsupport::await(Globals::resetSession(), "the session reset");
        QVERIFY(Globals::sip_joins.empty());
        // The selections are replaced by empty objects, not by null pointers, so code that reads
        // their fields keeps working after a logout.
        QCOMPARE(Globals::sipjoinSelected->hostname, QString());
        QCOMPARE(Globals::sipSelected->sip_server, QString());
        QVERIFY(Globals::selectedExten);
        QCOMPARE(Globals::selectedExten->number, QString());
        QCOMPARE(Globals::session->sessionId, QString());
        // No account outlives the session: each one left (stopped, its
        // socket closed) and none is listed.
        QVERIFY(Globals::sips.empty());
    }

    // The real preferences file (INI) holds no secret after a whole run of joins.
    void storedFileHoldsNoSecret()
    {
        // No desktop keyring here: secrets stay in memory, never in the file.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        platform::SystemPreferencesOptions options;
        options.application = QStringLiteral("QuorvelJoinsTest");
        options.keychainTimeout = 2s;
        auto owned = std::make_unique<platform::SystemPreferences>(options);
        // Ownership moves to the fixture two lines on. This plain pointer stays usable as long as
        // the fixture keeps these preferences, and is needed for the file names below.
        platform::SystemPreferences *system = owned.get();
        _f->usePreferences(std::move(owned));

        listBoth();
        load();
        QVERIFY(testsupport::await(join(hostB())->remove(), "removing join B"));
        // Emptied so that the record of A checked below can come only from what was stored.
        Globals::sip_joins = {};
        testsupport::await(SipJoinModel::loadFromPreferences(), "loading the joins");
        QCOMPARE(Globals::sip_joins.size(), 1u);
        QCOMPARE(join(hostA())->kiv_key, _f->a->kivKey); // from the protected store

        for (const QString &path : {system->fileName(), system->secretNamesFileName()}) {
            QFile file(path);
            // A file that cannot be opened, such as one that was never written, is passed over.
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QByteArray text = file.readAll();
            for (const QString &secret : _f->secrets())
                QVERIFY2(!text.contains(secret.toUtf8()), qPrintable(path + QStringLiteral(" holds ") + secret));
            // The search for secrets would also succeed on an empty file. A's host name shows that
            // the joins were really written.
            if (path == system->fileName())
                QVERIFY(text.contains(hostA().toUtf8()));
        }
    }
};

// The class is declared in a source file, so its generated meta-object code has to be included
// here, after the class.
QUORVEL_TEST_MAIN(TestJoinLifecycle)
#include "tst_join_lifecycle.moc"
