// Start-up of the real program against the simulator: from process start to
// its first pixels on the X server (a grab loop on a line across the window;
// offscreen, the first paint of the root page), and its memory (resident,
// private dirty and proportional set size) after 5 s idle, each beside a
// bare Qt Widgets window measured in the same run, the programs started in
// turn. A third reference for the first frame, the floor: the same bare
// window doing what the client does before its first frame (its CA trusted,
// the TLS library readied, one line of text) and its app-start GET after it. With --signed-in also the memory of the
// program signed in at the demo PBX (scripts/run.sh: the simulator's demo PBX and Kamailio) on its own pages, its
// extensions registered, after the same idle time. With --first-web-page, signed in so, also the first web page: the
// tap on the App tab to the first pixels of its page on the program's X display, beside the same tap again after Home,
// and the memory the page adds (the program's, and its browser engine's processes'), beside that before the tap.
//
//   bench_startup [--runs N] [--idle SECONDS] [--signed-in] [--first-web-page]
#include "tests/calle2e/clientProcess.h"
#include "tests/sipsupport/kamailio_fixture.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QHostAddress>
#include <QPoint>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <xcb/xcb.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

#include <unistd.h>

namespace {

struct Figures {
    // At the first pixels on the X server; offscreen, at the first paint.
    double firstFrameMs = -1;
    double firstFrameCpuMs = -1;
    // When the program said it painted its root page.
    double paintMs = -1;
    double rssMb = -1;
    double privateDirtyMb = -1;
    double pssMb = -1;
};

// The processor time the process has had so far, all its threads summed,
// those that have ended too: the live ones to the nanosecond (schedstat),
// the ended ones in clock ticks (what the process's stat holds beyond its
// live threads'). On a loaded machine it says more of the work done than
// the time on the clock.
double cpuMs(qint64 pid)
{
    const double tickMs = 1000.0 / double(sysconf(_SC_CLK_TCK));
    auto ticksOf = [](const QString &statPath) {
        QFile stat(statPath);
        if (!stat.open(QIODevice::ReadOnly))
            return 0.0;
        const QByteArray text = stat.readAll();
        // pid (comm) state …: utime and stime are fields 14 and 15.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        return fields.size() > 12 ? fields.at(11).toDouble() + fields.at(12).toDouble() : 0.0;
    };
    double liveNs = 0;
    double liveTicks = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile schedstat(tasks.filePath(task + QStringLiteral("/schedstat")));
        if (schedstat.open(QIODevice::ReadOnly))
            liveNs += schedstat.readAll().split(' ').value(0).toDouble();
        liveTicks += ticksOf(tasks.filePath(task + QStringLiteral("/stat")));
    }
    const double endedTicks = std::max(0.0, ticksOf(QStringLiteral("/proc/%1/stat").arg(pid)) - liveTicks);
    return liveNs / 1e6 + endedTicks * tickMs;
}

struct Memory {
    double rssMb = -1;
    double privateDirtyMb = -1;
    double pssMb = -1;
};

// The process's resident memory, its private dirty part (what it alone
// wrote) and its proportional set size (its own pages whole, the pages it
// shares with others, libraries, in part).
Memory memoryOf(qint64 pid)
{
    Memory m;
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!rollup.open(QIODevice::ReadOnly))
        return m;
    for (const QByteArray &line : rollup.readAll().split('\n')) {
        const double mb = line.mid(line.indexOf(':') + 1).trimmed().split(' ').first().toDouble() / 1024.0;
        if (line.startsWith("Rss:"))
            m.rssMb = mb;
        else if (line.startsWith("Private_Dirty:"))
            m.privateDirtyMb = mb;
        else if (line.startsWith("Pss:"))
            m.pssMb = mb;
    }
    return m;
}

// The processes pid started, and theirs in turn (the browser engine's helper
// processes of the program).
std::vector<qint64> descendantsOf(qint64 pid)
{
    QMultiHash<qint64, qint64> children;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 child = entry.toLongLong(&number);
        QFile stat(QStringLiteral("/proc/%1/stat").arg(child));
        if (!number || !stat.open(QIODevice::ReadOnly))
            continue;
        // pid (comm) state ppid …; comm may hold blanks.
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1)
            children.insert(fields.at(1).toLongLong(), child);
    }
    std::vector<qint64> out;
    std::vector<qint64> next{pid};
    while (!next.empty()) {
        const qint64 parent = next.back();
        next.pop_back();
        for (const qint64 child : children.values(parent)) {
            out.push_back(child);
            next.push_back(child);
        }
    }
    return out;
}

// The memory of the processes, summed (resident memory counts what they
// share once for each; PSS does not).
Memory memoryOf(const std::vector<qint64> &pids)
{
    Memory sum{0, 0, 0};
    for (const qint64 pid : pids) {
        const Memory m = memoryOf(pid);
        if (m.pssMb < 0)
            continue;
        sum.rssMb += m.rssMb;
        sum.privateDirtyMb += m.privateDirtyMb;
        sum.pssMb += m.pssMb;
    }
    return sum;
}

// The first pixels a program puts on the X server: a line across the middle
// of where the programs' windows are (both at 1280 x 720 near the origin, no
// window manager), read from the root window, compared with what it held
// before the program started. Polled every 2 ms, blocked in between.
class PixelClock {
public:
    // On this process's display, or on another one with its authority file.
    explicit PixelClock(const QProcessEnvironment &display = QProcessEnvironment::systemEnvironment())
    {
        const QString name = display.value(QStringLiteral("DISPLAY"));
        if (name.isEmpty())
            return;
        // The library reads the authority file's name from the environment.
        const QByteArray ownAuthority = qgetenv("XAUTHORITY");
        if (display.contains(QStringLiteral("XAUTHORITY")))
            qputenv("XAUTHORITY", display.value(QStringLiteral("XAUTHORITY")).toLocal8Bit());
        _connection = xcb_connect(name.toLocal8Bit().constData(), nullptr);
        if (ownAuthority.isEmpty())
            qunsetenv("XAUTHORITY");
        else
            qputenv("XAUTHORITY", ownAuthority);
        if (xcb_connection_has_error(_connection)) {
            xcb_disconnect(_connection);
            _connection = nullptr;
            return;
        }
        _root = xcb_setup_roots_iterator(xcb_get_setup(_connection)).data->root;
    }
    ~PixelClock()
    {
        if (_connection)
            xcb_disconnect(_connection);
    }
    PixelClock(const PixelClock &) = delete;
    PixelClock &operator=(const PixelClock &) = delete;

    [[nodiscard]] bool available() const { return _connection != nullptr; }
    void takeReference() { _reference = line(); }
    [[nodiscard]] bool changed() { return line() != _reference; }
    // The share of the line's pixels close to the colour (0xRRGGBB).
    [[nodiscard]] double shareNear(quint32 rgb)
    {
        const QByteArray pixels = line();
        qint64 near = 0;
        // Four bytes a pixel: blue, green, red, unused.
        for (qsizetype i = 0; i + 3 < pixels.size(); i += 4) {
            const int b = quint8(pixels[i]), g = quint8(pixels[i + 1]), r = quint8(pixels[i + 2]);
            near += std::abs(r - int(rgb >> 16 & 0xff)) + std::abs(g - int(rgb >> 8 & 0xff)) +
                        std::abs(b - int(rgb & 0xff)) <
                    40;
        }
        return pixels.size() >= 4 ? double(near) / double(pixels.size() / 4) : 0.0;
    }

private:
    QByteArray line()
    {
        xcb_get_image_cookie_t cookie =
            xcb_get_image(_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, _root, 20, 360, 1240, 1, ~0u);
        xcb_get_image_reply_t *reply = xcb_get_image_reply(_connection, cookie, nullptr);
        if (!reply)
            return {};
        const QByteArray bytes(reinterpret_cast<const char *>(xcb_get_image_data(reply)),
                               xcb_get_image_data_length(reply));
        std::free(reply);
        return bytes;
    }

    xcb_connection_t *_connection = nullptr;
    xcb_window_t _root = 0;
    QByteArray _reference;
};

// Runs the event loop until done holds or ms have passed; whether it held.
// The loop sleeps between its checks, every 20 ms.
bool waitUntil(const std::function<bool()> &done, int ms)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    check.start(20);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

void waitFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// One start of program: the time to its first pixels (with a pixel clock,
// else to its first-frame line), and when idleMs is set, its memory that
// long after.
Figures runOnce(PixelClock *pixels, const QString &program, const QProcessEnvironment &env, int idleMs,
                const QStringList &args = {})
{
    QTemporaryDir home;
    QProcessEnvironment e = env;
    QDir().mkpath(home.path() + QStringLiteral("/run"));
    QFile::setPermissions(home.path() + QStringLiteral("/run"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    e.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
    e.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
    e.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path() + QStringLiteral("/run"));

    const bool onPixels = pixels && pixels->available();
    if (onPixels)
        pixels->takeReference();
    QProcess process;
    process.setProcessEnvironment(e);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    Figures f;
    QByteArray out;
    QEventLoop loop;
    QElapsedTimer clock;
    const auto done = [&] { return f.firstFrameMs >= 0 && f.paintMs >= 0; };
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &loop, [&] {
        out += process.readAllStandardOutput();
        if (f.paintMs < 0 && out.contains("first frame of the root page")) {
            f.paintMs = double(clock.nsecsElapsed()) / 1e6;
            if (!onPixels) {
                f.firstFrameMs = f.paintMs;
                f.firstFrameCpuMs = cpuMs(process.processId());
            }
            if (done())
                loop.quit();
        }
    });
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (f.firstFrameMs >= 0 || !pixels->changed())
            return;
        f.firstFrameMs = double(clock.nsecsElapsed()) / 1e6;
        f.firstFrameCpuMs = cpuMs(process.processId());
        poll.stop();
        if (done())
            loop.quit();
    });
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    clock.start();
    process.start(program, args);
    if (onPixels)
        poll.start(2);
    loop.exec();
    if (!done())
        f.firstFrameMs = -1;
    if (f.firstFrameMs >= 0 && idleMs > 0) {
        waitFor(idleMs);
        const Memory m = memoryOf(process.processId());
        f.rssMb = m.rssMb;
        f.privateDirtyMb = m.privateDirtyMb;
        f.pssMb = m.pssMb;
    }
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
    return f;
}

// The median of the runs that came to a first frame; a run that did not is
// a failure, counted apart and never a figure.
double median(std::vector<double> v, int *failures)
{
    const auto failed = std::remove_if(v.begin(), v.end(), [](double x) { return x < 0; });
    *failures += int(v.end() - failed);
    v.erase(failed, v.end());
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

// The pid of the process of `program` in the session `session` (scripts/run.sh
// starts the client a few processes down: xvfb-run, dbus-run-session), or 0.
qint64 findInSession(qint64 session, const QString &program)
{
    const QString wanted = QFileInfo(program).canonicalFilePath();
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number || QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath() != wanted)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // pid (comm) state ppid pgrp session …; comm may hold blanks.
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 3 && fields.at(3).toLongLong() == session)
            return pid;
    }
    return 0;
}

struct SignedIn {
    double pssMb = -1;
    int registered = 0;
    QString failure;
    // With the first web page: the tap on the App tab to its page's first
    // pixels, the same tap again after Home, and the memory before the first
    // tap and after its page.
    double firstPageMs = -1;
    double againMs = -1;
    Memory beforePage;
    Memory afterPage;
    // The program's own processes (the browser engine's helpers), before and after.
    Memory helpersBefore;
    Memory helpersAfter;
    int helpers = 0;
};

// Waits until the run's console holds text (false when the run ended first
// or ms passed).
bool waitForConsole(const ClientProcess &run, const QString &text, int ms)
{
    return waitUntil([&] { return run.console().contains(text) || !run.isRunning(); }, ms) &&
           run.console().contains(text);
}

// The X display a process draws on and its authority file, from its environment.
QProcessEnvironment displayOf(qint64 pid)
{
    QProcessEnvironment display = QProcessEnvironment::systemEnvironment();
    QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
    if (!environ.open(QIODevice::ReadOnly))
        return display;
    for (const QByteArray &entry : environ.readAll().split('\0')) {
        for (const char *name : {"DISPLAY=", "XAUTHORITY="}) {
            if (entry.startsWith(name))
                display.insert(QString::fromLatin1(name).chopped(1), QString::fromLocal8Bit(entry.mid(qstrlen(name))));
        }
    }
    return display;
}

// Runs xdotool on that display: what it printed, or nothing when it failed.
std::optional<QByteArray> xdotool(const QProcessEnvironment &display, const QStringList &arguments)
{
    QProcess tool;
    tool.setProcessEnvironment(display);
    tool.start(QStringLiteral("xdotool"), arguments);
    if (!tool.waitForFinished(20000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return std::nullopt;
    return tool.readAllStandardOutput();
}

// The sign-in path's controls in the window at its size of 1280 x 720.
const QPoint welcomeLogin(639, 628);
const QPoint userField(632, 442);
const QPoint passwordField(632, 495);
const QPoint continueButton(632, 552);
// The home page's menu entries, signed in with the demo's join.
const QPoint homeTab(41, 674);
const QPoint appTab(283, 674);

// The background of the demo's App-tab page.
constexpr quint32 demoPageColour = 0x1565c0;

// Clicks at on the window with xdotool and times it, from the start of
// xdotool (its own few milliseconds included), to when shown holds on the
// display's pixels (polled every 2 ms); -1 when it did not within ms.
double timeTap(const QProcessEnvironment &display, const QString &window, QPoint at, const std::function<bool()> &shown,
               int ms)
{
    QProcess tool;
    tool.setProcessEnvironment(display);
    QEventLoop loop;
    QElapsedTimer clock;
    double tookMs = -1;
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!shown())
            return;
        tookMs = double(clock.nsecsElapsed()) / 1e6;
        loop.quit();
    });
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    clock.start();
    tool.start(QStringLiteral("xdotool"),
               {QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(at.x()),
                QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")});
    poll.start(2);
    loop.exec();
    (void)tool.waitForFinished(20000);
    return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0 ? tookMs : -1;
}

// What the program prints once an account has registered (its contact).
const QString registeredLine = QStringLiteral("3002: contact.uri ");

// Ends a run of scripts/run.sh: the program first, so that the script goes
// on to its own end and stops Kamailio and the simulator (they run apart
// from its process group), then whatever is left of the group.
void endRun(ClientProcess &run, qint64 program)
{
    if (program > 0)
        ::kill(static_cast<pid_t>(program), SIGTERM);
    (void)run.waitForExit(20000);
    run.stop();
}

// The demo as a user runs it: the program through scripts/run.sh, signed in
// on its own pages as the sample user (xdotool on its display), every
// extension of the account registered, then idle; its memory.
SignedIn runSignedIn(const QString &buildDir, const QProcessEnvironment &base, int idleMs, bool firstWebPage)
{
    SignedIn out;
    const QString address = sipsupport::randomLoopbackAddress();
    const int pbxPort = sipsupport::freePort(QHostAddress(address), false);
    const int sipPort = sipsupport::freePort(QHostAddress(address), false);
    QTemporaryDir state;
    const QString program = buildDir + QStringLiteral("/bin/quorvel");
    QProcessEnvironment env = base;
    for (const char *name : {"DBUS_SESSION_BUS_ADDRESS", "QUORVEL_MEDIA_TEST", "QUORVEL_CA_FILE", "QUORVEL_RUN_CLIENT"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("QUORVEL_RUN_PREBUILT"), QStringLiteral("1"));
    env.insert(QStringLiteral("QUORVEL_BUILD_DIR"), buildDir);
    env.insert(QStringLiteral("QUORVEL_RUN_STATE_DIR"), state.path() + QStringLiteral("/run"));
    env.insert(QStringLiteral("QUORVEL_DEMO_ADDRESS"), address);
    env.insert(QStringLiteral("QUORVEL_PBX_PORT"), QString::number(pbxPort));
    env.insert(QStringLiteral("QUORVEL_DEMO_SIP_PORT"), QString::number(sipPort));
    // No traffic beyond loopback: the STUN server is one where nothing answers.
    env.insert(QStringLiteral("QUORVEL_STUN_HOST"), sipsupport::randomLoopbackAddress());
    // Test sources, as on a machine without a microphone (run.sh would ask the devices).
    env.insert(QStringLiteral("QUORVEL_MEDIA_TEST"), QStringLiteral("1"));
    // An X display of its own (run.sh starts one), on which xdotool signs in.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));

    ClientProcess run(QStringLiteral("signed-in"));
    if (!run.startGroup(QStringLiteral("bash"), {QStringLiteral(QUORVEL_SOURCE_DIR "/scripts/run.sh")}, env)) {
        out.failure = QStringLiteral("scripts/run.sh did not start");
        return out;
    }
    const int wait = 60000;
    qint64 pid = 0;
    const auto fail = [&](const QString &why) {
        out.failure = why + QLatin1Char('\n') + run.consoleTail();
        endRun(run, pid);
        return out;
    };
    if (!waitForConsole(run, QStringLiteral("first frame of the root page"), wait))
        return fail(QStringLiteral("the welcome page was never painted"));
    // The process group ClientProcess made is the session the program runs in.
    pid = findInSession(run.processId(), program);
    if (pid <= 0)
        return fail(QStringLiteral("the program's process was not found"));
    const QProcessEnvironment display = displayOf(pid);
    const auto findWindow = [&] {
        const std::optional<QByteArray> found =
            xdotool(display, {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                              QStringLiteral("--name"), QStringLiteral("^quorvel$")});
        return found ? QString::fromLatin1(found->split('\n').value(0)).trimmed() : QString();
    };
    QString window = findWindow();
    if (window.isEmpty())
        return fail(QStringLiteral("the program's window was not found"));
    const auto click = [&](QPoint at) {
        return xdotool(display,
                       {QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(at.x()),
                        QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")})
            .has_value();
    };
    const auto type = [&](const QString &text) {
        return xdotool(display, {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text})
            .has_value();
    };
    // The sign-in page follows the welcome page's button.
    bool typed = click(welcomeLogin);
    waitFor(1500);
    typed = typed && click(userField) && type(QStringLiteral("demo")) && click(passwordField) &&
            type(QStringLiteral("demo-password")) && click(continueButton);
    if (!typed)
        return fail(QStringLiteral("xdotool could not sign in"));
    if (!waitForConsole(run, registeredLine, wait))
        return fail(QStringLiteral("no extension registered after the sign-in"));
    // The account's other extensions register within moments of the first.
    waitFor(2000);
    out.registered = int(run.console().count(registeredLine));
    waitFor(idleMs);
    out.beforePage = memoryOf(pid);
    out.pssMb = out.beforePage.pssMb;
    if (out.pssMb < 0)
        return fail(QStringLiteral("the program's memory could not be read"));
    if (firstWebPage) {
        out.helpersBefore = memoryOf(descendantsOf(pid));
        // The first web page: the window drew without OpenGL until now.
        PixelClock pixels(display);
        if (!pixels.available())
            return fail(QStringLiteral("the program's display could not be read"));
        const auto pageShown = [&] { return pixels.shareNear(demoPageColour) > 0.5; };
        if (pageShown())
            return fail(QStringLiteral("the page's colour was on the line before the tap"));
        out.firstPageMs = timeTap(display, window, appTab, pageShown, wait);
        if (out.firstPageMs < 0)
            return fail(QStringLiteral("the App tab's page was not drawn after the tap"));
        waitFor(idleMs);
        out.afterPage = memoryOf(pid);
        const std::vector<qint64> helpers = descendantsOf(pid);
        out.helpers = int(helpers.size());
        out.helpersAfter = memoryOf(helpers);
        // The page made the window anew: a new native window, with an id of its own.
        window = findWindow();
        if (window.isEmpty())
            return fail(QStringLiteral("the program's window was not found after the page"));
        // The reference: the same tap once the page has been drawn, from Home.
        if (timeTap(
                display, window, homeTab, [&] { return !pageShown(); }, wait) < 0)
            return fail(QStringLiteral("the home page did not come back"));
        waitFor(1000);
        out.againMs = timeTap(display, window, appTab, pageShown, wait);
        if (out.againMs < 0)
            return fail(QStringLiteral("the App tab's page was not drawn after the second tap"));
    }
    endRun(run, pid);
    return out;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("runs"), QStringLiteral("Starts of each program for the time."),
                      QStringLiteral("N"), QStringLiteral("5")});
    parser.addOption({QStringLiteral("idle"), QStringLiteral("Seconds idle before memory is read."),
                      QStringLiteral("S"), QStringLiteral("5")});
    parser.addOption({QStringLiteral("signed-in"),
                      QStringLiteral("Also the memory of the client signed in, its extensions registered.")});
    parser.addOption({QStringLiteral("first-web-page"),
                      QStringLiteral("Signed in (as --signed-in), also the tap on the App tab to its page's first "
                                     "pixels and the memory the first web page adds.")});
    parser.addHelpOption();
    parser.process(app);
    QCoreApplication::setApplicationName(QStringLiteral("bench_startup"));
    const int runs = std::max(1, parser.value(QStringLiteral("runs")).toInt());
    const int idleMs = std::max(0, parser.value(QStringLiteral("idle")).toInt()) * 1000;

    const QString binDir = QCoreApplication::applicationDirPath();
    const QString client = QDir(binDir).absoluteFilePath(QStringLiteral("../bin/quorvel"));
    const QString bare = QDir(binDir).absoluteFilePath(QStringLiteral("bench_bare_window"));

    // The simulator runs as a program of its own, so that serving the client
    // takes nothing from this process's measuring.
    QTemporaryDir state;
    QProcess simulator;
    simulator.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    simulator.start(QDir(binDir).absoluteFilePath(QStringLiteral("../bin/quorvel-sim")),
                    {QStringLiteral("--state-dir"), state.path()});
    const QString envFile = QDir(state.path()).absoluteFilePath(QStringLiteral("env"));
    QElapsedTimer simClock;
    simClock.start();
    while (!QFile::exists(envFile) && simClock.elapsed() < 10000 && simulator.state() != QProcess::NotRunning)
        waitFor(20);
    QFile envText(envFile);
    if (!envText.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "the simulator did not start\n");
        return 1;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QByteArray &line : envText.readAll().split('\n')) {
        const int eq = line.indexOf('=');
        if (eq > 0)
            env.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
    }
    env.insert(QStringLiteral("QUORVEL_REPORT_FIRST_FRAME"), QStringLiteral("1"));
    if (!env.contains(QStringLiteral("DISPLAY")) && !env.contains(QStringLiteral("WAYLAND_DISPLAY")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    PixelClock pixels;
    std::vector<double> clientMs, bareMs, clientCpuMs, bareCpuMs, httpsMs, httpsCpuMs, clientPaintMs;
    for (int i = 0; i < runs; ++i) {
        // Interleaved, so that all see the same state of the machine.
        const Figures b = runOnce(&pixels, bare, env, 0);
        const Figures h = runOnce(&pixels, bare, env, 0, {QStringLiteral("--https")});
        const Figures c = runOnce(&pixels, client, env, 0);
        clientPaintMs.push_back(c.paintMs);
        bareMs.push_back(b.firstFrameMs);
        bareCpuMs.push_back(b.firstFrameCpuMs);
        httpsMs.push_back(h.firstFrameMs);
        httpsCpuMs.push_back(h.firstFrameCpuMs);
        clientMs.push_back(c.firstFrameMs);
        clientCpuMs.push_back(c.firstFrameCpuMs);
    }
    const Figures bareMem = runOnce(&pixels, bare, env, idleMs);
    const Figures clientMem = runOnce(&pixels, client, env, idleMs);
    const bool firstWebPage = parser.isSet(QStringLiteral("first-web-page"));
    const bool withSignedIn = parser.isSet(QStringLiteral("signed-in")) || firstWebPage;
    SignedIn signedIn;
    if (withSignedIn)
        signedIn = runSignedIn(QDir(binDir).absoluteFilePath(QStringLiteral("..")), env, idleMs, firstWebPage);

    simulator.terminate();
    if (!simulator.waitForFinished(5000))
        simulator.kill();

    int clientFailures = 0, bareFailures = 0;
    const double c = median(clientMs, &clientFailures), b = median(bareMs, &bareFailures);
    const double h = median(httpsMs, &bareFailures);
    auto ratio = [](double x, double y) { return y > 0 && x > 0 ? x / y : -1; };
    std::printf("platform: %s; first frame timed %s\n",
                qPrintable(env.value(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("default"))),
                pixels.available() ? "at the first pixels on the X server" : "at the first paint event (offscreen)");
    std::printf("exec to first pixels, median of %d: client %.1f ms; bare window %.1f ms, ratio %.2f; floor (what "
                "the client does before its first frame) %.1f ms, ratio %.2f (aim at most 1.3)\n",
                runs - clientFailures, c, b, ratio(c, b), h, ratio(c, h));
    if (pixels.available()) {
        int ignoredPaint = 0;
        std::printf("  the client's paint event came %.1f ms after exec (its pixels %.1f ms later)\n",
                    median(clientPaintMs, &ignoredPaint), c - median(clientPaintMs, &ignoredPaint));
    }
    int ignored = 0;
    const double cc = median(clientCpuMs, &ignored), bc = median(bareCpuMs, &ignored);
    const double hc = median(httpsCpuMs, &ignored);
    std::printf("processor time to the first pixels (all threads, ended ones too), median: client %.1f ms; bare "
                "window %.1f ms, ratio %.2f; floor %.1f ms, ratio %.2f\n",
                cc, bc, ratio(cc, bc), hc, ratio(cc, hc));
    if (clientFailures + bareFailures > 0)
        std::printf("FAILED: %d client and %d bare-window runs showed no first frame within 20 s\n", clientFailures,
                    bareFailures);
    if (clientMem.pssMb < 0 || bareMem.pssMb < 0)
        std::printf("FAILED: a memory run showed no first frame\n");
    std::printf("resident memory after %d s idle, signed out (RSS / private dirty): client %.1f / %.1f MiB; bare "
                "window %.1f / %.1f MiB, ratio %.2f / %.2f (aim at most 110 / 20 MiB)\n",
                idleMs / 1000, clientMem.rssMb, clientMem.privateDirtyMb, bareMem.rssMb, bareMem.privateDirtyMb,
                ratio(clientMem.rssMb, bareMem.rssMb), ratio(clientMem.privateDirtyMb, bareMem.privateDirtyMb));
    std::printf("PSS after %d s idle, signed out: client %.1f MiB, bare window %.1f MiB, ratio %.2f\n", idleMs / 1000,
                clientMem.pssMb, bareMem.pssMb, ratio(clientMem.pssMb, bareMem.pssMb));
    bool signedInFailed = false;
    if (withSignedIn) {
        signedInFailed = signedIn.pssMb < 0 || (firstWebPage && signedIn.againMs < 0);
        if (signedInFailed)
            std::printf("FAILED: signed in: %s\n", qPrintable(signedIn.failure));
        else
            std::printf("PSS after %d s idle, signed in, %d extension(s) registered: client %.1f MB, bare "
                        "window %.1f MB, ratio %.2f\n",
                        idleMs / 1000, signedIn.registered, signedIn.pssMb, bareMem.pssMb,
                        bareMem.pssMb > 0 ? signedIn.pssMb / bareMem.pssMb : -1);
    }
    if (firstWebPage && !signedInFailed) {
        const Memory &m0 = signedIn.beforePage, &m1 = signedIn.afterPage;
        std::printf("first web page (the App tab, signed in), tap to the first pixels of its page on the X server: "
                    "%.1f ms; the same tap again after Home (the page drawn before) %.1f ms, ratio %.1f\n",
                    signedIn.firstPageMs, signedIn.againMs, ratio(signedIn.firstPageMs, signedIn.againMs));
        std::printf("memory the first web page adds, %d s after its page is drawn (RSS / private dirty / PSS): "
                    "+%.1f / +%.1f / +%.1f MiB; before the tap %.1f / %.1f / %.1f MiB, after %.1f / %.1f / %.1f "
                    "MiB, ratio %.2f / %.2f / %.2f\n",
                    idleMs / 1000, m1.rssMb - m0.rssMb, m1.privateDirtyMb - m0.privateDirtyMb, m1.pssMb - m0.pssMb,
                    m0.rssMb, m0.privateDirtyMb, m0.pssMb, m1.rssMb, m1.privateDirtyMb, m1.pssMb,
                    ratio(m1.rssMb, m0.rssMb), ratio(m1.privateDirtyMb, m0.privateDirtyMb), ratio(m1.pssMb, m0.pssMb));
        const Memory &h0 = signedIn.helpersBefore, &h1 = signedIn.helpersAfter;
        std::printf("  and in the program's own processes (the browser engine's, %d after the page; RSS summed / "
                    "private dirty / PSS): +%.1f / +%.1f / +%.1f MiB; PSS of the program and they together: before "
                    "the tap %.1f MiB, after %.1f MiB, ratio %.2f\n",
                    signedIn.helpers, h1.rssMb - h0.rssMb, h1.privateDirtyMb - h0.privateDirtyMb, h1.pssMb - h0.pssMb,
                    m0.pssMb + h0.pssMb, m1.pssMb + h1.pssMb, ratio(m1.pssMb + h1.pssMb, m0.pssMb + h0.pssMb));
    }
    return clientFailures + bareFailures == 0 && clientMem.pssMb > 0 && bareMem.pssMb > 0 && !signedInFailed ? 0 : 1;
}
