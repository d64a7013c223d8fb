// The program with a fake app library that records what it gets: the
// registration of every platform layer in order, then the app's entry with
// the command line; the window shown only once the view is in; where the
// library is looked for; and the exit codes.
#include "base/host_interface.h"
#include "tests/host/host_program.h"
#include "tests/support/test_main.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace std::chrono_literals;
using hosttest::entryRecord;
using hosttest::HostProgram;

class TestHostProgram : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void registersEveryLayerThenEntersThenShows();
    void entryGetsTheArguments_data();
    void entryGetsTheArguments();
    void endsWithOneWithoutStarting_data();
    void endsWithOneWithoutStarting();
    void libraryInTheWorkingFolderIsNotLoaded();
};

// The fake closes the window once it is shown; the close is accepted and ends
// the program with 0, after the view went while the window still stood.
void TestHostProgram::registersEveryLayerThenEntersThenShows()
{
    HostProgram program;
    QVERIFY(program.ready());
    program.env.insert(QStringLiteral("QUORVEL_FAKE_APP_MODE"), QStringLiteral("close"));
    program.start();
    QVERIFY2(program.waitForExit(20s), "the program did not end after the app closed its window");
    QCOMPARE(program.exitCode(), 0);

    QByteArrayList expected;
    for (const char *name : hostinterface::pluginNames) {
        expected << "registrar " + QByteArray(name) + " hidden quorvel";
        // The cloud core's registration is the program's own.
        if (qstrcmp(name, "cloud_core") != 0)
            expected << "register " + QByteArray(name);
    }
    expected << entryRecord({}) << "view shown shown quorvel 1280x720 focus"
             << "view released parent=HostWindow";
    QCOMPARE(program.records(), expected);
    QCOMPARE(std::size(hostinterface::pluginNames), size_t(15));
    QVERIFY2(program.standardError().contains("WM_CLOSE caught in Win32Window\nWM_DESTROY caught in Win32Window\n"),
             program.standardError().constData());
}

void TestHostProgram::entryGetsTheArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("invalidLast");
    QTest::addColumn<QByteArrayList>("expected");
    QTest::newRow("empty, blank, umlaut, option text, invalid UTF-8")
        << QStringList{QString(), QStringLiteral("a b"), QStringLiteral("ü"), QStringLiteral("-platform x")} << true
        << QByteArrayList{"", "a b", "ü", "-platform x", ""};
    // Qt would stop at an unknown platform plug-in if it read these.
    QTest::newRow("Qt's own options") << QStringList{QStringLiteral("-platform"), QStringLiteral("nonexistent"),
                                                     QStringLiteral("-reverse"), QStringLiteral("--style=none")}
                                      << false
                                      << QByteArrayList{"-platform", "nonexistent", "-reverse", "--style=none"};
    QTest::newRow("none") << QStringList{} << false << QByteArrayList{};
}

void TestHostProgram::entryGetsTheArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, invalidLast);
    QFETCH(QByteArrayList, expected);
    HostProgram program;
    QVERIFY(program.ready());
    program.env.insert(QStringLiteral("QUORVEL_FAKE_APP_MODE"), QStringLiteral("close"));
    if (invalidLast)
        program.startWithInvalidLastArgument(arguments);
    else
        program.start(arguments);
    QVERIFY2(program.waitForExit(20s), "the program did not end after the app closed its window");
    QCOMPARE(program.exitCode(), 0);
    const QByteArrayList records = program.records();
    const auto entry =
        std::find_if(records.begin(), records.end(), [](const QByteArray &line) { return line.startsWith("entry "); });
    QVERIFY2(entry != records.end(), program.standardError().constData());
    QCOMPARE(*entry, entryRecord(expected));
}

void TestHostProgram::endsWithOneWithoutStarting_data()
{
    QTest::addColumn<bool>("withLibrary");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QByteArray>("lastRecord");
    QTest::newRow("no library") << false << QString() << QByteArray();
    QTest::newRow("the app gives no view") << true << QStringLiteral("noview") << entryRecord({});
}

void TestHostProgram::endsWithOneWithoutStarting()
{
    QFETCH(bool, withLibrary);
    QFETCH(QString, mode);
    QFETCH(QByteArray, lastRecord);
    HostProgram program(withLibrary ? HostProgram::Library::fake : HostProgram::Library::none);
    QVERIFY(program.ready());
    program.env.insert(QStringLiteral("QUORVEL_FAKE_APP_MODE"), mode);
    program.start();
    QVERIFY2(program.waitForExit(20s), "the program did not end by itself");
    QCOMPARE(program.exitCode(), 1);
    QVERIFY(!program.crashed());
    const QByteArrayList records = program.records();
    QCOMPARE(records.isEmpty() ? QByteArray() : records.last(), lastRecord);
    for (const QByteArray &line : records)
        QVERIFY2(!line.startsWith("view shown"), line.constData());
    QVERIFY(!program.standardError().contains("WM_CLOSE"));
}

// A library planted where the program is started from is never run: "data"
// is the folder beside the program.
void TestHostProgram::libraryInTheWorkingFolderIsNotLoaded()
{
    HostProgram program(HostProgram::Library::none);
    QVERIFY(program.ready());
    QTemporaryDir start;
    QVERIFY(QDir(start.path()).mkpath(QStringLiteral("data")));
    QVERIFY(QFile::copy(HostProgram::fakeLibraryPath(), start.filePath(QStringLiteral("data/app.so"))));
    program.workingFolder = start.path();
    program.start();
    QVERIFY2(program.waitForExit(20s), "the program did not end by itself");
    QCOMPARE(program.exitCode(), 1);
    QCOMPARE(program.records(), QByteArrayList{});
    QVERIFY2(program.standardError().contains(QDir(program.folder()).filePath(QStringLiteral("data/app.so")).toUtf8()),
             program.standardError().constData());
}

QUORVEL_TEST_MAIN(TestHostProgram)
#include "tst_host_program.moc"
