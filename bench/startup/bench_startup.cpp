// Start-up of the real program against the simulator: from process start to
// the first painted frame of the root page, and resident memory after 5 s
// idle, each beside a bare Qt Widgets window measured in the same run.
//
//   bench_startup [--runs N] [--idle SECONDS]
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct Figures {
    double firstFrameMs = -1;
    double rssMb = -1;
};

double residentMb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

void waitFor(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// One start of program: the time to its first-frame line, and when idleMs
// is set, its resident memory that long after.
Figures runOnce(const QString &program, const QProcessEnvironment &env, int idleMs)
{
    QTemporaryDir home;
    QProcessEnvironment e = env;
    QDir().mkpath(home.path() + QStringLiteral("/run"));
    QFile::setPermissions(home.path() + QStringLiteral("/run"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    e.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
    e.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
    e.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path() + QStringLiteral("/run"));

    QProcess process;
    process.setProcessEnvironment(e);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    Figures f;
    QByteArray out;
    QEventLoop loop;
    QElapsedTimer clock;
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &loop, [&] {
        out += process.readAllStandardOutput();
        if (f.firstFrameMs < 0 && out.contains("first frame of the root page")) {
            f.firstFrameMs = double(clock.nsecsElapsed()) / 1e6;
            loop.quit();
        }
    });
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    clock.start();
    process.start(program, {});
    loop.exec();
    if (f.firstFrameMs >= 0 && idleMs > 0) {
        waitFor(idleMs);
        f.rssMb = residentMb(process.processId());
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

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("runs"), QStringLiteral("Starts of each program for the time."),
                      QStringLiteral("N"), QStringLiteral("5")});
    parser.addOption({QStringLiteral("idle"), QStringLiteral("Seconds idle before memory is read."),
                      QStringLiteral("S"), QStringLiteral("5")});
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

    std::vector<double> clientMs, bareMs;
    for (int i = 0; i < runs; ++i) {
        // Alternate, so that both see the same state of the machine.
        bareMs.push_back(runOnce(bare, env, 0).firstFrameMs);
        clientMs.push_back(runOnce(client, env, 0).firstFrameMs);
    }
    const Figures bareMem = runOnce(bare, env, idleMs);
    const Figures clientMem = runOnce(client, env, idleMs);

    simulator.terminate();
    if (!simulator.waitForFinished(5000))
        simulator.kill();

    int clientFailures = 0, bareFailures = 0;
    const double c = median(clientMs, &clientFailures), b = median(bareMs, &bareFailures);
    std::printf("platform: %s\n", qPrintable(env.value(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("default"))));
    std::printf("first frame, median of %d: client %.1f ms, bare window %.1f ms, ratio %.2f\n", runs - clientFailures,
                c, b, b > 0 && c > 0 ? c / b : -1);
    if (clientFailures + bareFailures > 0)
        std::printf("FAILED: %d client and %d bare-window runs showed no first frame within 20 s\n", clientFailures,
                    bareFailures);
    if (clientMem.rssMb < 0 || bareMem.rssMb < 0)
        std::printf("FAILED: a memory run showed no first frame\n");
    std::printf("resident after %d s idle: client %.1f MB, bare window %.1f MB, ratio %.2f\n", idleMs / 1000,
                clientMem.rssMb, bareMem.rssMb, bareMem.rssMb > 0 ? clientMem.rssMb / bareMem.rssMb : -1);
    return clientFailures + bareFailures == 0 && clientMem.rssMb > 0 && bareMem.rssMb > 0 ? 0 : 1;
}
