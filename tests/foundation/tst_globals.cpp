/*
 * Checks the shared state behind Globals together with the helpers around it: conversion to bool,
 * badge text, debug records, the reset, the log, the Wi-Fi lookup and the HTTP client's thread.
 * Many tests write to process-wide values or install a fake, run a call or coroutine, then wait
 * with testsupport::await or a QTRY macro until the result shows. Qt Test runs the slots in the
 * order they are declared, so streamsAndStatics, which expects start values, stands before the
 * tests that overwrite them.
 */
#include "app/globals/common.h"
#include "app/globals/globals.h"
#include "app/globals/globals_state.h"
#include "app/globals/logger.h"
#include "app/globals/wssclient.h"
#include "app/models/wifiModel.h"
#include "base/async.h"
#include "platform/network/fake_network.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_main.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>

#include <QCoro/QCoroTask>

#include <memory>

class TestGlobals final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void toBoolText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");
        // Letter case and surrounding white space do not count: " yes " and "on\t" are true. The
        // text doubles as the row's name.
        for (const char *t : {"true", "TRUE", " yes ", "1", "On", "on\t"})
            QTest::newRow(t) << QString::fromLatin1(t) << true;
        // A word has to match as a whole, so "y" and "truee" are false. The text "2" is false too,
        // although the number 2 is true in toBoolValues.
        for (const char *t : {"false", "no", "0", "off", "2", "", "y", "truee"})
            QTest::newRow(t) << QString::fromLatin1(t) << false;
    }
    void toBoolText()
    {
        QFETCH(QString, text);
        QFETCH(bool, expected);
        QCOMPARE(Globals::toBool(text), expected);
        // The same text wrapped in a JSON string must give the same answer, so the two overloads
        // cannot drift apart.
        QCOMPARE(Globals::toBool(Json(text.toStdString())), expected);
    }

    // Numbers are true when they are not zero, negative ones included. 0.5 is true, so a fraction
    // must not be cut to an integer first. Null and containers are false, even when the container
    // holds something.
    void toBoolValues()
    {
        QCOMPARE(Globals::toBool(Json(nullptr)), false);
        QCOMPARE(Globals::toBool(Json(true)), true);
        QCOMPARE(Globals::toBool(Json(false)), false);
        QCOMPARE(Globals::toBool(Json(2)), true);
        QCOMPARE(Globals::toBool(Json(-1)), true);
        QCOMPARE(Globals::toBool(Json(0)), false);
        QCOMPARE(Globals::toBool(Json(0.0)), false);
        QCOMPARE(Globals::toBool(Json(0.5)), true);
        QCOMPARE(Globals::toBool(Json::array({1})), false);
        QCOMPARE(Globals::toBool(Json::object({{"a", 1}})), false);
    }

    // The exact count is shown up to 99. The cap starts at 100 itself, which already reads "100+",
    // and zero or a negative count gives an empty text.
    void badge_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "";
        QTest::newRow("negative") << qint64(-5) << "";
        QTest::newRow("one") << qint64(1) << "1";
        QTest::newRow("99") << qint64(99) << "99";
        QTest::newRow("100") << qint64(100) << "100+";
        QTest::newRow("huge") << qint64(1000000) << "100+";
    }
    void badge()
    {
        QFETCH(qint64, count);
        QFETCH(QString, text);
        QCOMPARE(Globals::displayBadgeIntToString(count), text);
    }

    // The bytes are compared, so the order of the keys counts as well as their values: src_file
    // comes last. An argument given as {} leaves its key out instead of writing an empty one.
    void dbugFormat()
    {
        QCOMPARE(dumpJson(Globals::dbugFormat(QStringLiteral("1.1"), {}, {})),
                 QByteArray(R"({"id":"1.1","src_file":"main"})"));
        QCOMPARE(dumpJson(Globals::dbugFormat(QStringLiteral("2"), QStringLiteral("m"), QStringLiteral("u"))),
                 QByteArray(R"({"id":"2","message":"m","uuid":"u","src_file":"main"})"));
    }

    void streamsAndStatics()
    {
        Globals::Bus &g = Globals::app();
        QCOMPARE(&g, &Globals::app());
        QCOMPARE(Globals::currentExtensionsView, QStringLiteral("grid"));
        QCOMPARE(Globals::selected_booking_index, -1);
        // The default stay is one night: 24 * 60 * 60 = 86400 seconds.
        QCOMPARE(Globals::selected_booking_checkin_date.secsTo(Globals::selected_booking_checkout_date), 86400);
        QVERIFY(Globals::prefs == nullptr);
        QVERIFY(!Globals::isOffline());

        QStringList seen;
        // The listener writes into seen by reference; seen is declared first, so it outlives the
        // handle s.
        auto s = g.homeStreamController.listen([&](const QString &t) { seen << t; });
        testsupport::await(Globals::handleDisplaySearchExtension(), "the search-extension message");
        // Comparing the whole list also catches a message delivered twice, as far as it has
        // arrived by then.
        QTRY_COMPARE(seen, QStringList{"action=search_extension"});
    }

    // Every value, a timing and the shell's values included, comes back at
    // once, through the same names; work that began before sees a new session.
    void resetGivesAFreshState()
    {
        // Starts from a known state, so the generation and session saved next belong to this test
        // alone.
        Globals::resetForTests();
        const quint64 generation = Globals::sessionGeneration;
        // Holding the old session keeps its address in use, so the later pointer comparison cannot
        // be fooled by a new session placed in the same memory.
        const std::shared_ptr<SessionModel> session = Globals::session;
        Globals::currentExtensionsView = QStringLiteral("list");
        Globals::bookingEnabled = true;
        Globals::connectivityResult = platform::ConnectivityResult::none;
        Globals::sips.push_back(std::make_shared<SipModel>());
        Globals::sipSelected = Globals::sips.front();
        Globals::sip_joins.insert(QStringLiteral("pbx.test"), SipJoinModel::init());
        Globals::login.loggedIn = true;
        Globals::more_extensions.items = {ExtensionModel(QStringLiteral("101"))};
        Globals::app().chatContact.name = QStringLiteral("Bob");
        // The timings get values unlike their defaults (300 ms against 10 s, and 50 ms against 1 s
        // below), so a reset that skipped them would show.
        common::pbxApiTimeout = std::chrono::milliseconds(300);
        WSClient::startDelay = std::chrono::milliseconds(50);
        Globals::state().shell.bookingScreenMode = 1;

        Globals::resetForTests();
        QCOMPARE(Globals::currentExtensionsView, QStringLiteral("grid"));
        QVERIFY(!Globals::bookingEnabled);
        QVERIFY(!Globals::connectivityResult);
        QVERIFY(Globals::sips.empty());
        // After the reset the selected entry is a blank model rather than null, even though the
        // list it was taken from is empty.
        QVERIFY(Globals::sipSelected && Globals::sipSelected->auth_user.isEmpty());
        QVERIFY(Globals::sip_joins.empty());
        QVERIFY(!Globals::login.loggedIn);
        QVERIFY(Globals::more_extensions.items.empty());
        QCOMPARE(Globals::app().chatContact.name, QString());
        QCOMPARE(common::pbxApiTimeout, std::chrono::milliseconds(10000));
        QCOMPARE(WSClient::startDelay, std::chrono::milliseconds(1000));
        QCOMPARE(Globals::state().shell.bookingScreenMode, 0);
        // A new session bound to the new device; the old generation is over.
        QVERIFY(Globals::session != session);
        QCOMPARE(Globals::session->device, Globals::device);
        QVERIFY(Globals::sessionChangedSince(generation));
        // The names are the state's fields, not copies of them.
        QCOMPARE(&Globals::sips, &Globals::state().sips);
        // Comparing addresses shows that a write through the short name still lands in the state
        // now in use, after the swap too.
        QCOMPARE(&common::pbxApiTimeout, &Globals::state().timings.pbxApiTimeout);
    }

    // A task paused for longer than the test lives goes on at the reset, and
    // before the state is swapped: a frame left in a pause is never freed.
    // A task that pauses again while the reset settles ends too; a pause
    // begun after the reset lasts its time.
    void resetEndsThePausesUnderWay()
    {
        auto seen = std::make_shared<QStringList>();
        // The lambda captures nothing and takes the pointer as a parameter. Parameters are copied
        // into the coroutine's frame, while captures would live in the lambda, a temporary that is
        // gone before the pause ends.
        detach(
            [](std::shared_ptr<QStringList> out) -> QCoro::Task<void> {
                co_await sleepFor(std::chrono::hours(1));
                // The flag is read on waking, not when the task starts. The reset clears it, so
                // "old state" proves that the task went on before the swap.
                out->append(Globals::login.loggedIn ? QStringLiteral("old state") : QStringLiteral("new state"));
            }(seen),
            QStringLiteral("long pause"));
        detach(
            [](std::shared_ptr<QStringList> out) -> QCoro::Task<void> {
                // The reset ends the first pause; the second and third begin while it settles and
                // must end within the same call.
                for (int round = 0; round < 3; ++round)
                    co_await sleepFor(std::chrono::hours(1));
                out->append(QStringLiteral("three rounds"));
            }(seen),
            QStringLiteral("polling"));
        Globals::login.loggedIn = true;
        Globals::resetForTests();
        // No waiting here: both tasks have to be finished by the time resetForTests returns.
        QCOMPARE(*seen, QStringList({QStringLiteral("old state"), QStringLiteral("three rounds")}));

        auto later = std::make_shared<bool>(false);
        detach(
            [](std::shared_ptr<bool> out) -> QCoro::Task<void> {
                co_await sleepFor(std::chrono::milliseconds(200));
                *out = true;
            }(later),
            QStringLiteral("after the reset"));
        // Half of the 200 ms pause: a pause cut short by the earlier reset would have set the flag
        // by now.
        testsupport::expectQuietFor(std::chrono::milliseconds(100));
        QVERIFY(!*later);
        QTRY_VERIFY(*later);
    }

    // A full log is trimmed in bulk, not one entry at a time. With 200 entries held, adding "200"
    // drops the oldest hundred, "0" to "99", and leaves 100 + 1 = 101, with "100" in front.
    void loggerKeepsAtMost200()
    {
        Logger::logs.clear();
        for (int i = 0; i < 199; ++i)
            Logger::appendLogs(QString::number(i));
        QCOMPARE(int(Logger::logs.size()), 199);
        Logger::appendLogs(QStringLiteral("199"));
        QCOMPARE(int(Logger::logs.size()), 200);
        Logger::appendLogs(QStringLiteral("200"));
        QCOMPARE(int(Logger::logs.size()), 101);
        QCOMPARE(Logger::logs.front().message, QStringLiteral("100"));
        QCOMPARE(Logger::logs.back().message, QStringLiteral("200"));
        QVERIFY(Logger::logs.back().time.isValid());
    }

    void networkLookup()
    {
        auto fake = std::make_unique<platform::FakeNetworkInfo>();
        // Taken before the move, so the test can still change the fake's answers once platform
        // holds it. It is used only while the fake is installed.
        auto *info = fake.get();
        platform::setNetworkInfo(std::move(fake));
        Logger::logs.clear();

        info->name = QStringLiteral("office");
        info->bssid = QStringLiteral("aa:bb:cc:dd:ee:ff");
        info->ip = QStringLiteral("192.0.2.7");
        testsupport::await(Globals::getNetworkInfoFuture(), "the Wi-Fi lookup");
        QCOMPARE(Globals::wifi_info.ssid, QStringLiteral("office"));
        QCOMPARE(Globals::wifi_info.bssid, QStringLiteral("aa:bb:cc:dd:ee:ff"));
        QCOMPARE(Globals::wifi_info.ipv4, QStringLiteral("192.0.2.7"));

        // No Wi-Fi: the old values stay. A refusal is logged and the lookup goes on.
        info->name.reset();
        info->bssid.reset();
        info->ipError = QStringLiteral("denied");
        testsupport::await(Globals::getNetworkInfoFuture(), "the refused Wi-Fi lookup");
        QCOMPARE(Globals::wifi_info.ssid, QStringLiteral("office"));
        QCOMPARE(Globals::wifi_info.ipv4, QStringLiteral("192.0.2.7"));
        bool logged = false;
        for (const auto &e : Logger::logs)
            logged = logged || e.message == QStringLiteral("Failed to get Wifi IPv4 error: denied");
        QVERIFY(logged);

        // The scheduled form returns at once and runs on a later turn.
        info->ipError.clear();
        // A new address, so that the old one still being there right after the call proves that
        // nothing ran inside it.
        info->ip = QStringLiteral("192.0.2.8");
        Globals::getNetworkInfo();
        QCOMPARE(Globals::wifi_info.ipv4, QStringLiteral("192.0.2.7"));
        QTRY_COMPARE(Globals::wifi_info.ipv4, QStringLiteral("192.0.2.8"));
        platform::setNetworkInfo(nullptr);
    }

    // The app's HTTP client works on a thread of its own, which may be inside
    // the TLS library when the process exits; ending the client ends that
    // thread (the application object's end does it before the exit handlers).
    void endingTheNetworkEndsItsThread()
    {
        // Listening without naming a port lets the system choose a free one; closing the server
        // then leaves a port that refuses connections.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close(); // a loopback port where nothing answers
        std::unique_ptr<QNetworkReply> reply(
            common::network().get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)))));
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 10000);
        // Without this check the last one would also pass if the thread had never started.
        QVERIFY(networkThreadRuns());
        common::endNetwork();
        QTRY_VERIFY(!networkThreadRuns());
    }

private:
    // Linux lists a process's threads under /proc/self/task, with each name in comm. The kernel
    // keeps only 15 characters of a name, so a 14-character prefix is compared.
    static bool networkThreadRuns()
    {
        const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &task : tasks) {
            QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
            // A thread may end between the listing and the open; its file then fails to open and
            // is passed over.
            if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith("QNetworkAccess"))
                return true;
        }
        return false;
    }
};

// The moc output is included after the class because a Q_OBJECT class defined in a .cpp file needs
// it in the same translation unit.
QUORVEL_TEST_MAIN(TestGlobals)
#include "tst_globals.moc"
