/*
 * Checks the bounded wait for coroutine tasks in two ways: inside this process for a value, a void
 * result and a handed-on exception, and through a child process for waits that must fail a test.
 * The program holds two test objects, and main picks one by an environment variable. The parent
 * run starts its own executable with that variable set and one probe function named, then judges
 * exit status, duration and merged output. A scan of the sources and a test of the quiet wait
 * complete the suite.
 */
#include "tests/support/core_test_main.h"
#include "tests/support/task_wait.h"

#include <QCoro/QCoroTimer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <stdexcept>

using namespace std::chrono_literals;
using testsupport::await;

namespace {

// Its presence alone switches main to the probe, whatever its value. The parent puts it only into
// the child's copy of the environment, so its own run is not affected.
constexpr char probeVariable[] = "QUORVEL_TASK_WAIT_PROBE";

QCoro::Task<int> answerLater(int value)
{
    // The sleep makes the coroutine suspend, so the wait has to run the event loop until it
    // resumes instead of finding the result ready.
    co_await QCoro::sleepFor(20ms);
    co_return value;
}

QCoro::Task<int> refuseLater()
{
    co_await QCoro::sleepFor(20ms);
    throw std::runtime_error("refused by the probe");
}

QCoro::Task<void> never()
{
    // One hour lies far beyond the 300 ms limit of the one caller, so for that wait the task has
    // no end.
    co_await QCoro::sleepFor(1h);
}

} // namespace

// What the child run does: each function is a test that fails in one of the
// ways a wait can fail.
class TaskWaitProbe final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void throwingTask()
    {
        const int value = await(refuseLater(), "the probe's sign-in");
        // Reached only if the wait returns although the task threw. The parent fails when it finds
        // "after the wait" in the output.
        std::printf("after the wait: %d\n", value);
    }

    void stalledTask()
    {
        // This limit is repeated in the text that the parent expects, "within 300 ms", so the two
        // must change together.
        await(never(), "the probe's registration", 300ms);
        std::printf("after the wait\n");
    }
};

class TestTaskWait final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void awaitReturnsTheTaskValue()
    {
        QCOMPARE(await(answerLater(7), "a late answer"), 7);
        bool ran = false;
        // A coroutine's frame holds its parameters, while captures stay in the lambda object.
        // Passing the flag as a parameter keeps the task independent of that object's lifetime.
        await(
            [](bool &flag) -> QCoro::Task<void> {
                co_await QCoro::sleepFor(10ms);
                flag = true;
            }(ran),
            "a late void task");
        // The flag is set after the sleep, so true here means that await() returned after the body
        // had finished, not at its first suspension.
        QVERIFY(ran);
    }

    void awaitHandsOnTheTaskError()
    {
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, await(refuseLater(), "a refusal the test expects"));
    }

    void aFailedWaitEndsTheRunSayingWhatItWaitedFor_data()
    {
        // Each row names one slot of the probe and the texts that must all appear in its output.
        // The file name among them requires the failure to be reported at the place of the call.
        QTest::addColumn<QString>("function");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("the task throws") << QStringLiteral("throwingTask")
                                         << QStringList{QStringLiteral("the probe's sign-in"),
                                                        QStringLiteral("refused by the probe"),
                                                        QStringLiteral("tst_task_wait.cpp")};
        QTest::newRow("the task never ends")
            << QStringLiteral("stalledTask")
            << QStringList{QStringLiteral("the probe's registration: did not finish within 300 ms"),
                           QStringLiteral("tst_task_wait.cpp")};
    }

    // The probe is this program again, run as a child so that its failure
    // is the expected result here.
    void aFailedWaitEndsTheRunSayingWhatItWaitedFor()
    {
        QFETCH(QString, function);
        QFETCH(QStringList, expected);
        QProcess probe;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(probeVariable), QStringLiteral("1"));
        probe.setProcessEnvironment(env);
        probe.setProcessChannelMode(QProcess::MergedChannels);
        QElapsedTimer clock;
        clock.start();
        probe.start(QCoreApplication::applicationFilePath(), {testsupport::suiteName(), function});
        QVERIFY2(probe.waitForFinished(15000), "the probe did not end within 15 s");
        const qint64 took = clock.elapsed();
        const QString output = QString::fromUtf8(probe.readAll());
        // A crash would give a non-zero code as well, so a normal exit is required first; the code
        // then means a reported test failure.
        QVERIFY2(probe.exitStatus() == QProcess::NormalExit, qPrintable(output));
        QVERIFY2(probe.exitCode() != 0, qPrintable(output));
        // Tighter than the 15 s limit above: a probe that does end, but long after its 300 ms
        // wait, fails here.
        QVERIFY2(took < 5000, qPrintable(QStringLiteral("the probe took %1 ms").arg(took)));
        for (const QString &text : expected)
            QVERIFY2(output.contains(text), qPrintable(QStringLiteral("no \"%1\" in:\n%2").arg(text, output)));
        QVERIFY2(!output.contains(QStringLiteral("after the wait")), qPrintable(output));
    }

    // The one blocking wait that tests and benchmarks use is the one above.
    void noTestUsesTheUnboundedWait()
    {
        const QString root = qEnvironmentVariable("QUORVEL_SOURCE_DIR");
        QVERIFY2(!root.isEmpty(), "QUORVEL_SOURCE_DIR is not set");
        // Joined from two literals because this file lies under "tests" and is scanned too;
        // written in one piece, the name would make the test find itself.
        const QString needle = QStringLiteral("QCoro::") + QStringLiteral("waitFor");
        QStringList found;
        for (const char *folder : {"tests", "bench"}) {
            QDirIterator it(root + QLatin1Char('/') + QLatin1String(folder),
                            {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                QFile file(it.next());
                QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
                if (QString::fromUtf8(file.readAll()).contains(needle))
                    found << QDir(root).relativeFilePath(file.fileName());
            }
        }
        // Hits are collected over both folders first, so that one failure lists all the files
        // concerned.
        QVERIFY2(found.isEmpty(), qPrintable(needle + QStringLiteral(" (use testsupport::await) in: ") +
                                             found.join(QStringLiteral(", "))));
    }

    void expectQuietForRunsTheEventLoop()
    {
        int fired = 0;
        // Due well within the 100 ms of quiet below. A wait that merely slept would leave the
        // count at 0.
        QTimer::singleShot(20ms, this, [&fired] { ++fired; });
        QElapsedTimer clock;
        clock.start();
        testsupport::expectQuietFor(100ms);
        QVERIFY(clock.elapsed() >= 100);
        QCOMPARE(fired, 1);
    }
};

QUORVEL_TEST_SUITE([](int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(probeVariable)) {
        TaskWaitProbe probe;
        return testsupport::runTests(probe, argc, argv);
    }
    TestTaskWait tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return testsupport::runTests(tc, argc, argv);
})

#include "tst_task_wait.moc"
