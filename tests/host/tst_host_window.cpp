// The program's window on an X server of the test's own, without a window
// manager: where it lies and how large it is, that the view fills it, the
// frame hint that follows the desktop portal's colour scheme, and that a
// close request ends the program with 0 whatever the app wants. Last, the
// real program with the real app library on its welcome page.
#include "tests/host/fake_portal.h"
#include "tests/host/host_program.h"
#include "tests/host/x_server.h"
#include "tests/support/private_bus.h"
#include "tests/support/test_main.h"

#include <QDir>
#include <QSet>
#include <QTcpServer>
#include <QTest>

using namespace std::chrono_literals;
using hosttest::FakePortal;
using hosttest::HostProgram;
using hosttest::XServer;

namespace {

// Proves that nothing more happens: a fixed, named wait.
void waitToSeeNothingHappens()
{
    // An event that must not come gives nothing to poll for, so the time is fixed. A reaction
    // later than 700 ms would go unnoticed.
    QTest::qWait(700);
}

QColor pixel(const QImage &image, int x, int y)
{
    return image.pixelColor(x, y);
}

} // namespace

// Each test function, and each of its data rows, gets a fresh X server from init(), so no window
// or property is left over from the run before.
class TestHostWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void windowPlacedAndFilled_data();
    void windowPlacedAndFilled();
    void frameFollowsColorScheme_data();
    void frameFollowsColorScheme();
    void frameFollowsAChange();
    void closeRequestEndsWithZero_data();
    void closeRequestEndsWithZero();
    void nothingMappedWithoutApp_data();
    void nothingMappedWithoutApp();
    void realProgramShowsWelcomePage();

private:
    // Starts the program on the X server (at a scale, if one is given) and waits for its window.
    std::optional<xcb_window_t> startShown(HostProgram &program, const QString &scale = QString());

    // Outlives the HostProgram that a test holds as a local: the child is stopped when the test
    // function returns, and cleanup() takes the server down after that.
    std::unique_ptr<XServer> _x;
};

void TestHostWindow::init()
{
    // A machine without the server skips the tests instead of failing them.
    if (!XServer::installed())
        QSKIP("Xvfb is not installed");
    _x = std::make_unique<XServer>();
    QVERIFY2(_x->start(), qPrintable(_x->error()));
}

void TestHostWindow::cleanup()
{
    _x.reset();
}

std::optional<xcb_window_t> TestHostWindow::startShown(HostProgram &program, const QString &scale)
{
    // start() takes env as it is at that moment, so the additions come before it. Tests that
    // replace env as a whole do so before calling this, or they would lose what is added here.
    _x->addTo(program.env);
    if (!scale.isEmpty())
        program.env.insert(QStringLiteral("QT_SCALE_FACTOR"), scale);
    program.start();
    std::optional<xcb_window_t> window = _x->waitForMappedWindow("quorvel", 20s);
    // QVERIFY cannot be used here because it returns without a value. The empty result goes back
    // to the caller, which checks it, and the program's own output is logged for the diagnosis.
    if (!window)
        qWarning("no window \"quorvel\" mapped in 20 s; the program said: %s", program.standardError().constData());
    return window;
}

void TestHostWindow::windowPlacedAndFilled_data()
{
    QTest::addColumn<QString>("scale");
    QTest::addColumn<QRect>("geometry");
    QTest::newRow("96 DPI") << QString() << QRect(10, 10, 1280, 720);
    // The geometry is in device pixels, so scale 2 doubles position and size alike: 10 becomes 20,
    // and 1280 x 720 becomes 2560 x 1440.
    QTest::newRow("scale 2") << QStringLiteral("2") << QRect(20, 20, 2560, 1440);
}

void TestHostWindow::windowPlacedAndFilled()
{
    QFETCH(QString, scale);
    QFETCH(QRect, geometry);
    HostProgram program;
    QVERIFY(program.ready());
    const std::optional<xcb_window_t> window = startShown(program, scale);
    QVERIFY(window);
    QCOMPARE(_x->geometry(*window), geometry);

    // The fake paints itself green with a dark 100 x 100 square at its top left.
    const int factor = geometry.width() / 1280;
    QImage grab;
    // A mapped window need not be painted yet, so the grab is repeated. The bottom right pixel
    // turns green only when the view reaches the far corner of the window.
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     grab = _x->grab(*window);
                     return !grab.isNull() &&
                            pixel(grab, grab.width() - 1, grab.height() - 1) == QColor(0x20, 0xa0, 0x60);
                 },
                 10000),
             "the view never painted the whole window");
    QCOMPARE(grab.size(), geometry.size());
    QCOMPARE(pixel(grab, 0, 0), QColor(0x10, 0x10, 0x10));
    // The square covers the logical pixels 0 to 99. At scale 2 the last dark pixel is therefore
    // 199, and 200 is the first green one.
    QCOMPARE(pixel(grab, 100 * factor - 1, 100 * factor - 1), QColor(0x10, 0x10, 0x10));
    QCOMPARE(pixel(grab, 100 * factor, 100 * factor), QColor(0x20, 0xa0, 0x60));

    _x->sendCloseRequest(*window);
    QVERIFY2(program.waitForExit(10s), "the program did not end on the close request");
    QCOMPARE(program.exitCode(), 0);
}

void TestHostWindow::frameFollowsColorScheme_data()
{
    QTest::addColumn<bool>("portal");
    QTest::addColumn<QVariant>("value");
    // An empty hint stands for a window without the property, not for a property with empty text.
    QTest::addColumn<QByteArray>("hint");
    QTest::newRow("1 dark") << true << QVariant::fromValue(1u) << QByteArray("dark");
    QTest::newRow("2 light") << true << QVariant::fromValue(2u) << QByteArray("light");
    QTest::newRow("0 no preference: light") << true << QVariant::fromValue(0u) << QByteArray("light");
    // The fake answers an invalid value with its "not found" error.
    QTest::newRow("key missing: as is") << true << QVariant() << QByteArray();
    // The type counts too: the text "1" must not be taken for the number 1.
    QTest::newRow("a text: as is") << true << QVariant(QStringLiteral("1")) << QByteArray();
    // The fake exists in this row as well, but it never takes the portal's name on the bus.
    QTest::newRow("no portal: as is") << false << QVariant() << QByteArray();
}

void TestHostWindow::frameFollowsColorScheme()
{
    QFETCH(bool, portal);
    QFETCH(QVariant, value);
    QFETCH(QByteArray, hint);
    // The order of the locals matters at the end: the program is stopped first, then the fake
    // unregisters from the bus, and the bus goes last.
    testsupport::PrivateBus bus;
    QVERIFY2(bus.start(), qPrintable(bus.error()));
    FakePortal fake(bus.connect(QStringLiteral("portal")));
    fake.setColorScheme(value);
    // Served before the program starts, so that its first read already finds the portal.
    if (portal)
        QVERIFY(fake.serve());

    HostProgram program;
    QVERIFY(program.ready());
    // This replaces all that the constructor had put in, so the record path is inserted again, and
    // startShown() adds the entries for the X server.
    program.env = bus.childEnvironment();
    program.env.insert(QStringLiteral("QUORVEL_FAKE_APP_RECORD"), program.folder() + QStringLiteral("/record.txt"));
    const std::optional<xcb_window_t> window = startShown(program);
    QVERIFY(window);
    // Without this wait, a missing hint below could simply mean that the program had not asked
    // yet.
    if (portal)
        QVERIFY2(QTest::qWaitFor([&] { return fake.reads() == 1; }, 10000), "the program never read the scheme");
    if (hint.isEmpty()) {
        // The program may still be handling the answer it has just read, so a wrong hint gets time
        // to show up before its absence is checked.
        waitToSeeNothingHappens();
        QCOMPARE(_x->property(*window, "_GTK_THEME_VARIANT"), std::nullopt);
    } else {
        QVERIFY2(QTest::qWaitFor([&] { return _x->property(*window, "_GTK_THEME_VARIANT") == hint; }, 10000),
                 qPrintable(QStringLiteral("the frame hint is not %1").arg(QString::fromLatin1(hint))));
        QCOMPARE(_x->property(*window, "_GTK_THEME_VARIANT").value(), hint);
    }
    _x->sendCloseRequest(*window);
    QVERIFY2(program.waitForExit(10s), "the program did not end on the close request");
    QCOMPARE(program.exitCode(), 0);
}

void TestHostWindow::frameFollowsAChange()
{
    testsupport::PrivateBus bus;
    QVERIFY2(bus.start(), qPrintable(bus.error()));
    FakePortal fake(bus.connect(QStringLiteral("portal")));
    // Starting from dark makes the later change to light visible as a change of the property.
    fake.setColorScheme(QVariant::fromValue(1u));
    QVERIFY(fake.serve());
    HostProgram program;
    QVERIFY(program.ready());
    program.env = bus.childEnvironment();
    const std::optional<xcb_window_t> window = startShown(program);
    QVERIFY(window);
    QVERIFY2(QTest::qWaitFor([&] { return _x->property(*window, "_GTK_THEME_VARIANT") == "dark"; }, 10000),
             "the frame never turned dark");

    fake.changeColorScheme(QVariant::fromValue(2u));
    QVERIFY2(QTest::qWaitFor([&] { return _x->property(*window, "_GTK_THEME_VARIANT") == "light"; }, 10000),
             "the frame did not follow the change to light");
    // A second change shows that the program goes on listening after the first signal.
    fake.changeColorScheme(QVariant::fromValue(1u));
    QVERIFY2(QTest::qWaitFor([&] { return _x->property(*window, "_GTK_THEME_VARIANT") == "dark"; }, 10000),
             "the frame did not follow the change back to dark");
    // One read for the start and none after it: both later values were taken from the signal
    // itself.
    QCOMPARE(fake.reads(), 1);
    _x->sendCloseRequest(*window);
    QVERIFY2(program.waitForExit(10s), "the program did not end on the close request");
    QCOMPARE(program.exitCode(), 0);
}

void TestHostWindow::closeRequestEndsWithZero_data()
{
    QTest::addColumn<QString>("mode");
    // An empty mode matches none of the modes the fake knows, so it neither closes the window nor
    // refuses a close.
    QTest::newRow("the app lets it close") << QString();
    QTest::newRow("the app refuses every close") << QStringLiteral("ignoreclose");
}

void TestHostWindow::closeRequestEndsWithZero()
{
    QFETCH(QString, mode);
    HostProgram program;
    QVERIFY(program.ready());
    program.env.insert(QStringLiteral("QUORVEL_FAKE_APP_MODE"), mode);
    const std::optional<xcb_window_t> window = startShown(program);
    QVERIFY(window);
    _x->sendCloseRequest(*window);
    QVERIFY2(program.waitForExit(10s), "the program did not end on the close request");
    // Checked before the exit code, which has no meaning after a crash.
    QVERIFY(!program.crashed());
    QCOMPARE(program.exitCode(), 0);
    // Both messages are searched as one text, so they must follow each other directly and in this
    // order.
    QVERIFY2(program.standardError().contains("WM_CLOSE caught in Win32Window\nWM_DESTROY caught in Win32Window\n"),
             program.standardError().constData());
    const QByteArrayList records = program.records();
    // In the refusing mode the fake filters the events of the application and of the window and
    // records each close it sees. No such line means that the request was handled before it became
    // a close event for either filter.
    QVERIFY2(!records.contains("close refused"), "the app saw the close request");
    // The view has to go while the window is still a HostWindow, and nothing may be recorded after
    // that.
    QCOMPARE(records.last(), QByteArray("view released parent=HostWindow"));
}

void TestHostWindow::nothingMappedWithoutApp_data()
{
    QTest::addColumn<bool>("withLibrary");
    QTest::newRow("no library") << false;
    QTest::newRow("the app gives no view") << true;
}

void TestHostWindow::nothingMappedWithoutApp()
{
    QFETCH(bool, withLibrary);
    HostProgram program(withLibrary ? HostProgram::Library::fake : HostProgram::Library::none);
    QVERIFY(program.ready());
    // Set for both rows; without the library nobody reads it.
    program.env.insert(QStringLiteral("QUORVEL_FAKE_APP_MODE"), QStringLiteral("noview"));
    _x->addTo(program.env);
    // Watching begins before the program starts, so a window mapped only for a moment is counted
    // as well.
    _x->watchMaps();
    program.start();
    QVERIFY2(program.waitForExit(20s), "the program did not end by itself");
    QCOMPARE(program.exitCode(), 1);
    QCOMPARE(_x->mapsSeen(), 0);
}

// The real program and app library, on a private bus, with every server of
// the app at a loopback port where nothing answers: it shows its welcome page
// while it starts. The grab is kept as host-welcome.png in the build folder.
void TestHostWindow::realProgramShowsWelcomePage()
{
    testsupport::PrivateBus bus;
    QVERIFY2(bus.start(), qPrintable(bus.error()));
    HostProgram program(HostProgram::Library::real);
    QVERIFY(program.ready());
    program.env = bus.childEnvironment();
    // Listening without a port number lets the system pick a free one. The number is read before
    // close(), since a closed server reports port 0, and afterwards connections to it find no
    // listener.
    QTcpServer unused;
    QVERIFY(unused.listen(QHostAddress::LocalHost));
    const QString nowhere = QStringLiteral("https://127.0.0.1:%1").arg(unused.serverPort());
    unused.close();
    for (const char *name : {"QUORVEL_API_URL", "QUORVEL_UPLOADS_URL", "QUORVEL_WEB_URL", "QUORVEL_GOOGLE_RELAY_URL",
                             "QUORVEL_APPLE_RELAY_URL", "QUORVEL_APPLE_AUTH_URL"})
        program.env.insert(QString::fromLatin1(name), nowhere);
    const std::optional<xcb_window_t> window = startShown(program);
    QVERIFY(window);
    QCOMPARE(_x->geometry(*window), QRect(10, 10, 1280, 720));
    // The icon comes from the app library's own resources, once the window has painted.
    QVERIFY2(
        QTest::qWaitFor([&] { return _x->property(*window, "_NET_WM_ICON").value_or(QByteArray()).size() > 16; }, 5000),
        "the window got no icon within 5 s");

    // Painted: many colours, not one blank surface.
    QImage grab;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     grab = _x->grab(*window);
                     // Every eighth pixel in both directions is enough: a window of 1280 x 720
                     // gives 160 x 90 samples. A failed grab has no pixels, so the set stays empty
                     // and the polling goes on.
                     QSet<QRgb> colours;
                     for (int y = 0; y < grab.height(); y += 8) {
                         for (int x = 0; x < grab.width(); x += 8)
                             colours.insert(grab.pixel(x, y));
                     }
                     return colours.size() > 20;
                 },
                 20000),
             "the welcome page was never painted");
    const QString shot = qEnvironmentVariable("QUORVEL_BINARY_DIR") + QStringLiteral("/tests/host-welcome.png");
    // The lambda writes to the outer variable, so this is the very picture that passed the colour
    // count.
    QVERIFY(grab.save(shot));
    qInfo("welcome page: %s", qPrintable(shot));

    _x->sendCloseRequest(*window);
    QVERIFY2(program.waitForExit(15s), "the program did not end on the close request");
    QVERIFY2(!program.crashed(), program.standardError().constData());
    QCOMPARE(program.exitCode(), 0);
}

QUORVEL_TEST_MAIN(TestHostWindow)
#include "tst_host_window.moc"
