/*
 * Runs Globals::getImgUrl against the simulator's upload server and judges each call by three
 * things: the optional URL it returns, the requests in the simulator's log, and the failure times
 * in Globals::_lastFailedFetch. One simulator serves the whole run, while init() clears the
 * client's static state, the log and the canned answers, so request counts start from zero. A test
 * that needs a special server answer has to register it before it calls getImgUrl. The tests cover
 * the debounce of repeated calls, the cooldown after a failure, the accepted kinds of address and
 * the size limit.
 */
#include "app/globals/globals.h"
#include "app/globals/imgCheckTimer.h"
#include "base/console.h"
#include "sim/core/simulator.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_main.h"

#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <memory>

using namespace std::chrono_literals;

// The picture check of the picture views, against the simulator's upload
// server over verified TLS.
class TestPictureFetch final : public QObject {
    Q_OBJECT
private:
    // Declared before _sim, so it is destroyed after it and the directory given to
    // configureClient() outlives the simulator.
    QTemporaryDir _state;
    std::unique_ptr<sim::Simulator> _sim;

    QString picture(const QString &name) const { return _sim->uploads().url() + QStringLiteral("/images/") + name; }
    // The log is matched by path, not by full URL, so the path built here has to stay in step with
    // the one in picture().
    int requestsFor(const QString &name) const
    {
        return _sim->log().count(sim::servers::uploads, QStringLiteral("/images/") + name);
    }

private Q_SLOTS:
    void initTestCase()
    {
        _sim = std::make_unique<sim::Simulator>();
        // A failed check in initTestCase makes Qt Test skip the test functions, so none of them
        // runs without a started and configured simulator.
        QVERIFY(_sim->start());
        QVERIFY(_sim->configureClient(_state.path()));
    }
    void init()
    {
        // Qt Test calls init() before each data row too. Three rows of failuresStartTheCooldown
        // share logo.png: a failure time left by one would hold the next in cooldown, and an
        // answer set with answerAlways would carry over.
        Globals::resetForTests();
        _sim->log().clear();
        _sim->uploads().clearAnswers();
    }
    void cleanupTestCase() { _sim.reset(); }

    void burstMakesOneRequest()
    {
        const QString url = picture(QStringLiteral("sample.png"));
        auto first = Globals::getImgUrl(url);
        // Keeps the event loop running for 100 ms while the first call is still waiting out its
        // debounce, so the second call finds it pending.
        QTest::qWait(100);
        // Taken just before the second call, so the delay measured below is that of the restarted
        // wait. Counted from the first call it would come out about 100 ms longer and could hide a
        // timer that was not restarted.
        const QDateTime secondCall = QDateTime::currentDateTime();
        auto second = Globals::getImgUrl(url);
        QCOMPARE(testsupport::await(std::move(second), "the second, debounced fetch of the picture"),
                 std::optional<QString>(url));
        // The replaced call completes too, with none.
        QVERIFY(first.isReady());
        QCOMPARE(testsupport::await(std::move(first), "the replaced fetch"), std::optional<QString>());
        QCOMPARE(requestsFor(QStringLiteral("sample.png")), 1);
        // Allow for coarse timers, which may fire up to 5% early.
        QVERIFY(secondCall.msecsTo(_sim->log().entries().back().time) >= 450);
        // Being replaced also ends in an empty result, but it must not count as a failure, or the
        // picture would be locked out for the cooldown.
        QVERIFY(!Globals::_lastFailedFetch.contains(url));
    }

    void cooldown_data()
    {
        // The rows close in on the limit: 599 s still blocks and 600 s is checked again, so the
        // cooldown ends at exactly ten minutes. The 599 s row has less than a second to reach
        // getImgUrl before it would change sides.
        QTest::addColumn<int>("failedSecondsAgo");
        QTest::addColumn<bool>("checked");
        QTest::newRow("just failed") << 0 << false;
        QTest::newRow("9 minutes ago") << 9 * 60 << false;
        QTest::newRow("599 s ago") << 599 << false;
        QTest::newRow("10 minutes ago") << 10 * 60 << true;
        QTest::newRow("an hour ago") << 3600 << true;
    }
    void cooldown()
    {
        QFETCH(int, failedSecondsAgo);
        QFETCH(bool, checked);
        const QString url = picture(QStringLiteral("avatar.png"));
        // Plants a failure in the past instead of waiting for one. The clock only adds to that age
        // before getImgUrl reads it, so the 600 s row cannot fall back under the limit.
        Globals::_lastFailedFetch.insert(url, QDateTime::currentDateTime().addSecs(-failedSecondsAgo));
        console::Capture console;
        auto task = Globals::getImgUrl(url);
        if (!checked) {
            // None at once: no timer, so no request can follow.
            QVERIFY(task.isReady());
            QCOMPARE(testsupport::await(std::move(task), "the fetch within the cooldown"), std::optional<QString>());
            QVERIFY(!Globals::_debounceTimers.contains(url));
            QVERIFY(console.contains(QStringLiteral("⏸️ Skipping ") + url +
                                     QStringLiteral(" fetch, still within cooldown.")));
            // A skipped call leaves the recorded failure in place, so the cooldown still runs out.
            QVERIFY(Globals::_lastFailedFetch.contains(url));
        } else {
            // A success after an old failure clears it.
            QCOMPARE(testsupport::await(std::move(task), "the fetch after the cooldown"), std::optional<QString>(url));
            QVERIFY(!Globals::_lastFailedFetch.contains(url));
        }
        QCOMPARE(requestsFor(QStringLiteral("avatar.png")), checked ? 1 : 0);
    }

    void failuresStartTheCooldown_data()
    {
        // A status of 0 with dropConnection false sets no canned answer, so the 404 row gets the
        // server's own reply for a name it does not have. The 204 row shows that a successful HTTP
        // status without a picture still counts as a failure.
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("dropConnection");
        QTest::newRow("404") << "missing.png" << 0 << false;
        QTest::newRow("500") << "logo.png" << 500 << false;
        QTest::newRow("204, no picture") << "logo.png" << 204 << false;
        QTest::newRow("connection dropped") << "logo.png" << 0 << true;
    }
    void failuresStartTheCooldown()
    {
        QFETCH(QString, name);
        QFETCH(int, status);
        QFETCH(bool, dropConnection);
        const QString path = QStringLiteral("/images/") + name;
        if (status)
            _sim->uploads().answerAlways("GET", path, sim::Response::empty(status));
        if (dropConnection)
            _sim->uploads().answerAlways("GET", path, sim::Response::close());
        const QString url = picture(name);
        console::Capture console;
        const QDateTime before = QDateTime::currentDateTime();
        QCOMPARE(testsupport::await(Globals::getImgUrl(url), "the failed fetch"), std::optional<QString>());
        QVERIFY(console.contains(QStringLiteral("❌ Suppressed fetch error: ") + url));
        // The pointer leads into the container, so it is read here, before the next getImgUrl call
        // can touch the entries.
        const QDateTime *failedAt = Globals::_lastFailedFetch.find(url);
        QVERIFY(failedAt);
        QVERIFY(*failedAt >= before);
        // The count is kept as a baseline instead of being compared with 1, since the network
        // layer may repeat a request whose connection was dropped. If it is 2 here, it must still
        // be 2 after the second call.
        const int requests = requestsFor(name);
        QVERIFY(requests >= 1);

        // Within the cooldown: none at once, and no further request.
        auto again = Globals::getImgUrl(url);
        QVERIFY(again.isReady());
        QCOMPARE(testsupport::await(std::move(again), "the fetch within the new cooldown"), std::optional<QString>());
        QCOMPARE(requestsFor(name), requests);
    }

    void onlyWebAddressesAreFetched_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("file") << "file:///etc/hostname";
        QTest::newRow("ftp") << "ftp://127.0.0.1/images/sample.png";
        QTest::newRow("data") << "data:image/png;base64,iVBORw0KGgo=";
        QTest::newRow("javascript") << "javascript:alert(1)";
        QTest::newRow("no scheme") << "//127.0.0.1/images/sample.png";
        QTest::newRow("no host") << "https:///images/sample.png";
        QTest::newRow("empty") << "";
        QTest::newRow("not an address") << "not a url";
    }
    void onlyWebAddressesAreFetched()
    {
        QFETCH(QString, url);
        QCOMPARE(testsupport::await(Globals::getImgUrl(url), "the fetch of a non-web address"),
                 std::optional<QString>());
        // The whole log is checked, not one path, because a wrongly fetched address could show up
        // under a path other than /images/.
        QCOMPARE(_sim->log().entries().size(), std::size_t(0));
        // A refused address is recorded like a failed fetch, so asking for it again falls under
        // the cooldown as well.
        QVERIFY(Globals::_lastFailedFetch.contains(url));
    }

    void readIsCapped_data()
    {
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<bool>("loads");
        // 25 * 1024 * 1024 is 26,214,400 bytes, which still loads; 26,214,401 bytes does not. The
        // limit itself is therefore allowed.
        QTest::newRow("at the cap") << qsizetype(25 * 1024 * 1024) << true;
        QTest::newRow("one byte over") << qsizetype(25 * 1024 * 1024 + 1) << false;
    }
    void readIsCapped()
    {
        QFETCH(qsizetype, size);
        QFETCH(bool, loads);
        // The body is plain filler under an image/png type, so the row that loads also shows that
        // the check does not decode the picture.
        _sim->uploads().answerOnce("GET", QStringLiteral("/images/big.png"),
                                   sim::Response::bytes(QByteArray(size, 'x'), QByteArrayLiteral("image/png")));
        const QString url = picture(QStringLiteral("big.png"));
        QCOMPARE(testsupport::await(Globals::getImgUrl(url), "the fetch of the picture"),
                 loads ? std::optional<QString>(url) : std::nullopt);
        // Going over the limit starts the cooldown like any other failure, while a picture that
        // loads leaves no entry.
        QCOMPARE(Globals::_lastFailedFetch.contains(url), !loads);
    }
};

QUORVEL_TEST_MAIN(TestPictureFetch)
#include "tst_picture_fetch.moc"
