// What stays of a session, a join and a save once they are gone: a logout
// and another user's sign-in while a join of the first user still awaits its
// answers; the selection of a join that leaves; two saves of the joins that
// overlap. Against the simulator over TLS, with fake SIP agents.
#include "app/globals/globals.h"
#include "app/models/sessionModel.h"
#include "app/models/sip/callModel.h"
#include "app/models/sip/sipJoinModel.h"
#include "app/models/sip/sipModel.h"
#include "base/async.h"
#include "platform/prefs/fake_preferences.h"
#include "sim/central/myphone_joins.h"
#include "tests/sipaccounts/sipFixture.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_main.h"

#include <QCoro/QCoroTask>

using namespace std::chrono_literals;

namespace {

constexpr auto kLate = 1500ms;

// The fixture's memory preferences whose secret writes take as long as the
// test says per key.
class SlowSecrets final : public platform::Preferences {
public:
    std::optional<QString> getString(const QString &key) const override { return inner.getString(key); }
    void setString(const QString &key, const QString &value) override { inner.setString(key, value); }
    void remove(const QString &key) override { inner.remove(key); }
    QStringList keys() const override { return inner.keys(); }
    QCoro::Task<std::optional<QString>> readSecret(QString key) override { return inner.readSecret(key); }
    QCoro::Task<bool> writeSecret(QString key, QString value) override
    {
        co_await sleepFor(writeTime.value(key, 0ms));
        co_return co_await inner.writeSecret(key, value);
    }
    QCoro::Task<void> removeSecret(QString key) override { return inner.removeSecret(key); }
    QCoro::Task<void> clear() override { return inner.clear(); }

    platform::FakePreferences inner;
    QMap<QString, std::chrono::milliseconds> writeTime;
};

} // namespace

class TestJoinLeaving final : public QObject {
    Q_OBJECT

    std::unique_ptr<siptest::SipFixture> _f;

    jointest::PbxFixture &pbx() { return _f->pbx; }
    sim::PbxServer *a() { return pbx().a; }
    sim::PbxServer *b() { return pbx().b; }

    // A join of that PBX in Globals::sip_joins, approved, with its keys unless told.
    std::shared_ptr<SipJoinModel> addJoin(sim::PbxServer *server, bool withKeys = true)
    {
        auto join = std::make_shared<SipJoinModel>(server->host(), QStringLiteral("APPROVED"));
        if (withKeys) {
            join->kiv_key = server->kivKey;
            join->kiv_iv = server->kivIv;
        }
        Globals::sip_joins.insert(server->host(), join);
        return join;
    }

    // The steps of the root page's logout that end the session's accounts and joins.
    static void logout()
    {
        Globals::leaveAllSips();
        testsupport::await(Globals::httpLogout(), "the logout request");
        testsupport::await(Globals::resetSession(), "the session reset");
    }

    static void signIn(const QString &user)
    {
        auto session = SessionModel::init();
        session->sessionId = QStringLiteral("session-of-") + user;
        session->user.username = user;
        session->device->token = QStringLiteral("token-of-") + user;
        Globals::session = session;
    }

    static int starts(const std::shared_ptr<SipModel> &sip)
    {
        return static_cast<int>(siptest::SipFixture::agent(sip).starts.size());
    }

private Q_SLOTS:
    void init()
    {
        _f = std::make_unique<siptest::SipFixture>();
        QVERIFY(_f->start());
        // The fake agents tell nothing of their registration unless asked.
        SipModel::registrationWait = 300ms;
    }

    void cleanup()
    {
        const QString problems = pbx().problems();
        _f.reset();
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }

    // A join of the user who logged out answers after the next user signed
    // in: its accounts do not come back, and none of its agents runs.
    void lateAnswerAfterLogout_data()
    {
        QTest::addColumn<QString>("late");
        QTest::newRow("join answer") << QStringLiteral("/join");
        QTest::newRow("key fetch") << QStringLiteral("keys");
        QTest::newRow("report of the joins") << QStringLiteral("report");
    }
    void lateAnswerAfterLogout()
    {
        QFETCH(QString, late);
        const QString hostA = a()->host();
        const std::shared_ptr<SipJoinModel> joinA = addJoin(a(), late != QLatin1String("keys"));
        QString path = QStringLiteral("/api/myphone");
        if (late == QLatin1String("/join")) {
            const Json answer = {{"statusCode", 200}, {"roleid", "employee"}, {"data", Json(a()->accounts)}};
            a()->http().answerOnce("POST", QStringLiteral("/join"), sim::Response::json(answer).after(kLate));
            path = late;
        } else if (late == QLatin1String("keys")) {
            const Json keys = {
                {"hostip", ""}, {"apikey", ""}, {"kiv_key", ss(a()->kivKey)}, {"kiv_iv", ss(a()->kivIv)}};
            pbx().sim->api().answerOnce("POST", path, sim::Response::json(keys).after(kLate));
        } else {
            pbx().sim->api().answerOnce("POST", path, sim::Response::json({{"success", true}}).after(kLate));
        }
        const QString server = late == QLatin1String("/join") ? hostA : sim::servers::api;
        const int asked = pbx().sim->log().count(server, path);

        QCoro::Task<int> pending = joinA->join(QStringLiteral("test"), false);
        QTRY_VERIFY2(pbx().sim->log().count(server, path) > asked, "the late request was sent");
        // Only the late report finds A's accounts made and started.
        const std::vector<std::shared_ptr<SipModel>> madeBeforeLogout = Globals::sips;
        QCOMPARE(madeBeforeLogout.size(), late == QLatin1String("report") ? 2u : 0u);

        logout();
        QVERIFY(Globals::sips.empty());
        for (const auto &sip : madeBeforeLogout) {
            QVERIFY(sip->hasLeft());
            QCOMPARE(siptest::SipFixture::agent(sip).stops, 1);
        }

        signIn(QStringLiteral("bob"));
        const std::shared_ptr<SipJoinModel> joinB = addJoin(b());
        QCOMPARE(testsupport::await(joinB->join(QStringLiteral("test"), false), "the join of B"), 200);

        // The late answer changes nothing of Bob's session.
        QCOMPARE(testsupport::await(std::move(pending), "the late join of A"), 0);
        QCOMPARE(jointest::accountsOf(hostA), QStringList());
        QCOMPARE(jointest::accountsOf(b()->host()), (QStringList{"201", "202"}));
        QCOMPARE(Globals::sip_joins.keys(), std::vector<QString>{b()->host()});
        QVERIFY(pbx().console.contains(QStringLiteral("the session ended meanwhile, its answer is dropped")));
        for (const auto &sip : madeBeforeLogout) {
            QCOMPARE(starts(sip), 1);
            QCOMPARE(testsupport::await(sip->registerIfNeeded(), "an old account's registration"), false);
            QCOMPARE(starts(sip), 1);
        }
        // What Bob's session reported and stored names B only.
        QVERIFY(!QString::fromUtf8(dumpJson(pbx().sim->state<sim::MyPhoneJoins>().reports.back())).contains(hostA));
        QVERIFY(!pbx().fake().plain.value(QStringLiteral("sip_joins")).contains(hostA));
    }

    // A join is left (disconnected, removed, dropped by the server) while
    // its answer is on the way: the late answer does not bring the join's
    // accounts back, nor approve it again.
    void lateAnswerAfterLeaving_data()
    {
        QTest::addColumn<QString>("leave");
        QTest::newRow("disconnected") << QStringLiteral("disconnect");
        QTest::newRow("removed") << QStringLiteral("remove");
        QTest::newRow("dropped by the server") << QStringLiteral("disjoined");
    }
    void lateAnswerAfterLeaving()
    {
        QFETCH(QString, leave);
        const QString hostA = a()->host();
        const std::shared_ptr<SipJoinModel> joinA = addJoin(a());
        const Json answer = {{"statusCode", 200}, {"roleid", "employee"}, {"data", Json(a()->accounts)}};
        a()->http().answerOnce("POST", QStringLiteral("/join"), sim::Response::json(answer).after(kLate));
        const int asked = pbx().sim->log().count(hostA, QStringLiteral("/join"));

        QCoro::Task<int> pending = joinA->join(QStringLiteral("test"), false);
        QTRY_VERIFY2(pbx().sim->log().count(hostA, QStringLiteral("/join")) > asked, "the join was sent");
        if (leave == QLatin1String("disconnect"))
            testsupport::await(joinA->disconnect(), "the disconnect");
        else if (leave == QLatin1String("remove"))
            testsupport::await(joinA->remove(), "the removal");
        else
            testsupport::await(joinA->disjoined(), "the server's drop");

        QCOMPARE(testsupport::await(std::move(pending), "the late join"), 0);
        QVERIFY(pbx().console.contains(QStringLiteral("join(): the join was left meanwhile, its answer is dropped")));
        QCOMPARE(jointest::accountsOf(hostA), QStringList());
        QVERIFY(!joinA->connected);
        QVERIFY(SipJoinModel::failedJoins().empty());
        if (leave == QLatin1String("disconnect"))
            QCOMPARE((*Globals::sip_joins.find(hostA))->status, QStringLiteral("DISCONNECTED"));
        else
            QVERIFY(!Globals::sip_joins.contains(hostA));

        // A join started after the leave is the user's new word: it is taken.
        if (leave == QLatin1String("disconnect")) {
            QCOMPARE(testsupport::await(joinA->join(QStringLiteral("test"), false), "the join again"), 200);
            QCOMPARE(jointest::accountsOf(hostA), (QStringList{"101", "102"}));
        }
    }

    // The selected account's join leaves: the selection moves to the last
    // approved join with an account, or is emptied; no dial starts the agent
    // of the join that left.
    void selectionLeavesWithItsJoin_data()
    {
        QTest::addColumn<bool>("byServer");
        QTest::newRow("the user removes it") << false;
        QTest::newRow("the server drops it") << true;
    }
    void selectionLeavesWithItsJoin()
    {
        QFETCH(bool, byServer);
        const std::shared_ptr<SipJoinModel> joinA = addJoin(a());
        const std::shared_ptr<SipJoinModel> joinB = addJoin(b());
        QCOMPARE(testsupport::await(joinA->join(QStringLiteral("test"), false), "the join of A"), 200);
        QCOMPARE(testsupport::await(joinB->join(QStringLiteral("test"), false), "the join of B"), 200);
        const auto leave = [byServer](const std::shared_ptr<SipJoinModel> &join) {
            if (byServer)
                testsupport::await(join->disjoined(), "the server's drop of the join");
            else
                testsupport::await(join->remove(), "the removal of the join");
        };
        const std::shared_ptr<SipModel> selectedA = SipModel::findOne(QStringLiteral("102"), a()->host());
        Globals::sipjoinSelected = joinA;
        Globals::sipSelected = selectedA;

        leave(joinA);
        QVERIFY(selectedA->hasLeft());
        QCOMPARE(Globals::sipjoinSelected, joinB);
        QCOMPARE(Globals::sipSelected, SipModel::findOne(QStringLiteral("201"), b()->host()));
        QCOMPARE(pbx().fake().plain.value(QStringLiteral("sip_selected_hostname")), b()->host());
        QCOMPARE(pbx().fake().plain.value(QStringLiteral("sip_selected_extension")), QStringLiteral("201"));
        const int startsA = starts(selectedA);
        testsupport::await(Globals::doDial(QStringLiteral("1002"), false), "a dial of 1002");
        QCOMPARE(starts(selectedA), startsA);
        QVERIFY(!testsupport::await(selectedA->registerIfNeeded(), "the left account's registration"));
        QCOMPARE(starts(selectedA), startsA);

        // The last join leaves: nothing is selected, and a dial starts nothing.
        const std::shared_ptr<SipModel> selectedB = Globals::sipSelected;
        leave(joinB);
        QVERIFY(selectedB->hasLeft());
        QVERIFY(Globals::sipSelected->sip_server.isEmpty());
        QVERIFY(Globals::sipjoinSelected->hostname.isEmpty());
        const int startsB = starts(selectedB);
        testsupport::await(Globals::doDial(QStringLiteral("1002"), false), "a dial of 1002");
        QCOMPARE(starts(selectedB), startsB);
        QCOMPARE(starts(selectedA), startsA);
    }

    // A save suspended in its secret writes while a newer one removes a
    // host: the host's keys do not come back into the protected store.
    void overlappingSaves()
    {
        auto prefs = std::make_unique<SlowSecrets>();
        SlowSecrets *slow = prefs.get();
        pbx().usePreferences(std::move(prefs));
        const QString keyA = QStringLiteral("sip_joins/") + a()->host();
        const QString keyB = QStringLiteral("sip_joins/") + b()->host();
        slow->writeTime[keyA] = 400ms;
        slow->writeTime[keyB] = 20ms;
        addJoin(a());
        addJoin(b());

        QCoro::Task<void> older = SipJoinModel::saveToPreferences();
        Globals::sip_joins.erase(a()->host());
        QCoro::Task<void> newer = SipJoinModel::saveToPreferences();
        testsupport::await(std::move(newer), "the newer save");
        testsupport::await(std::move(older), "the older save");
        QVERIFY(!slow->inner.secrets.contains(keyA));
        QVERIFY(slow->inner.secrets.contains(keyB));
        QVERIFY(!slow->inner.plain.value(QStringLiteral("sip_joins")).contains(a()->host()));
        QVERIFY(slow->inner.plain.value(QStringLiteral("sip_joins")).contains(b()->host()));

        // Read back, only B is there, with its keys.
        Globals::sip_joins = {};
        testsupport::await(SipJoinModel::loadFromPreferences(), "the stored joins");
        QCOMPARE(Globals::sip_joins.keys(), std::vector<QString>{b()->host()});
        QCOMPARE((*Globals::sip_joins.find(b()->host()))->kiv_key, b()->kivKey);
    }
};

QUORVEL_TEST_MAIN(TestJoinLeaving)
#include "tst_join_leaving.moc"
