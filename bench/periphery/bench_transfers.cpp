// Peak memory of the client while it uploads a drive file of 50,000,000
// bytes and downloads an installer of 200 MB, beside the same run's figure
// before either. The simulator runs in a child process (this program with
// --serve), so that its copies of the bytes count against nobody here.
#include "app/globals/globals.h"
#include "app/models/sessionModel.h"
#include "app/services/myDrive.h"
#include "app/services/selfUpdate.h"
#include "base/tls.h"
#include "sim/core/simulator.h"
#include "sim/web/web_site.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <cstdio>

#include <sys/resource.h>

namespace {

// Decimal, where the download size below is 200 * 1024 * 1024 = 209,715,200 bytes.
constexpr qint64 uploadBytes = 50000000;
constexpr qint64 downloadBytes = 200LL * 1024 * 1024;

// The highest resident size of this process so far, which Linux gives in KiB. It never falls, so a
// later reading also covers every earlier step. The child process is not counted.
long peakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Resident size at this moment, from a line such as "VmRSS:   1234 kB", which gives 1234; 0 when
// the file or the line can't be read.
long currentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return 0;
}

// The child's side. The state directory is written last because the parent goes ahead as soon as
// the env file appears in it.
int serve(const QString &stateDir)
{
    sim::Simulator simulator;
    if (!simulator.start())
        return 1;
    QByteArray installer(downloadBytes, '\0');
    // Marks the start of each 4096-byte block with its number, so byte 8192 holds 2; the numbers
    // repeat after 256 blocks.
    for (qsizetype i = 0; i < installer.size(); i += 4096)
        installer[i] = char(i / 4096);
    sim::WebSite &site = simulator.state<sim::WebSite>();
    site.installer = installer;
    Json updates = Json::object();
    updates["latest_version"] = "2099.1.0";
    updates["download_url"] = ss(simulator.web().url() + QStringLiteral("/downloads/quorvel_installer"));
    // Published with the installer so that measure() can check what it downloaded against it.
    updates["sha256"] = QCryptographicHash::hash(installer, QCryptographicHash::Sha256).toHex().toStdString();
    site.updates = updates;
    if (!simulator.writeStateDir(stateDir))
        return 1;
    return QCoreApplication::exec();
}

// Runs the upload, then the download, and reads the peak after each. Both rises are taken from the
// resident size at the start, not from the peak at the start.
QCoro::Task<int> measure()
{
    const long idle = currentKiB();
    const long idlePeak = peakKiB();
    QTemporaryDir files;
    const QString path = files.filePath(QStringLiteral("upload.bin"));
    {
        // Resizing gives the file its length without holding 50,000,000 bytes in memory, which
        // would raise the peak before the upload.
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || !f.resize(uploadBytes))
            co_return 1;
    }
    Globals::session->sessionId = QStringLiteral("bench-session");
    Globals::session->user.username = QStringLiteral("bench");

    QElapsedTimer clock;
    clock.start();
    const Json uploaded = co_await myDrive::uploadFile(path, MyDriveFilePickerSettings::empty());
    // Restarting returns the upload's time and begins the next one, so the download's time also
    // covers fetching the update information, the check and the discard.
    const qint64 uploadMs = clock.restart();
    const long afterUpload = peakKiB();

    const selfUpdate::UpdateInfo info = co_await selfUpdate::fetchUpdateInfo();
    const selfUpdate::DownloadedFile file = co_await selfUpdate::download(QUrl(*info.downloadUrl), {});
    const bool verified = selfUpdate::digestMatches(file.sha256, *info.sha256);
    selfUpdate::discard(file);
    const qint64 downloadMs = clock.elapsed();
    const long afterDownload = peakKiB();

    std::printf("idle resident: %ld KiB (peak so far %ld KiB)\n", idle, idlePeak);
    std::printf("upload of %lld bytes: status %d in %lld ms, peak resident %ld KiB (+%ld KiB over idle)\n",
                static_cast<long long>(uploadBytes), uploaded["statusCode"].get<int>(),
                static_cast<long long>(uploadMs), afterUpload, afterUpload - idle);
    std::printf("download of %lld bytes: %s in %lld ms, peak resident %ld KiB (+%ld KiB over idle)\n",
                static_cast<long long>(downloadBytes), verified ? "verified" : "NOT VERIFIED",
                static_cast<long long>(downloadMs), afterDownload, afterDownload - idle);
    // The ratio is -1 when the upload did not raise the peak above idle, which also avoids
    // dividing by zero.
    std::printf("self-update download: peak over idle +%.1f MiB; the upload +%.1f MiB, ratio %.2f (aim at most "
                "+16 MiB, the digest worked out as it streams)\n",
                (afterDownload - idle) / 1024.0, (afterUpload - idle) / 1024.0,
                afterUpload > idle ? double(afterDownload - idle) / double(afterUpload - idle) : -1.0);
    // Only the upload's status and the digest decide the exit code; the memory figures are just
    // printed.
    co_return uploaded["statusCode"].get<int>() == 200 && verified ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    // Nothing is shown: it runs without a display too.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 3 && args[1] == QLatin1String("--serve"))
        return serve(args[2]);

    // Declared before the process, so the directory is removed after the process object is gone.
    QTemporaryDir state;
    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--serve"), state.path()});
    const QString envFile = QDir(state.path()).filePath(QStringLiteral("env"));
    QElapsedTimer wait;
    wait.start();
    // Each pass sleeps up to 50 ms but wakes at once if the child exits. A child that died or took
    // over 60 s leaves no env file, and the open below reports it.
    while (!QFile::exists(envFile) && wait.elapsed() < 60000 && server.state() != QProcess::NotRunning)
        server.waitForFinished(50);
    QFile env(envFile);
    if (!env.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "the simulator did not start\n");
        return 1;
    }
    for (const QByteArray &line : env.readAll().split('\n')) {
        const qsizetype eq = line.indexOf('=');
        // Splits at the first '=' only, so "A=b=c" sets A to "b=c"; blank lines are skipped.
        if (eq > 0)
            qputenv(line.left(eq).constData(), line.mid(eq + 1));
    }
    // Must follow the loop above, which sets the environment this reads.
    tls::installCaFromEnvironment();

    int result = 1;
    // Started from inside the event loop, because a quit() called before exec() would have no
    // effect. The result pointer is a parameter, so it lives in the coroutine's frame after the
    // lambda is gone.
    QTimer::singleShot(0, [&result] {
        [](int *out) -> QCoro::Task<void> {
            try {
                *out = co_await measure();
            } catch (const std::exception &e) {
                std::fprintf(stderr, "failed: %s\n", e.what());
            }
            // Reached after an exception too, with the result still 1; otherwise exec() would
            // never return.
            QCoreApplication::quit();
        }(&result);
    });
    QCoreApplication::exec();
    server.terminate();
    server.waitForFinished(5000);
    return result;
}
