// The system's media devices open the media module beside the program, and
// work through it: this program starts a copy of itself as the "program"
// (beside which the module is, or is not), which captures the test tone,
// makes an offer, plays a tone and asks the picker through the module.
#include "base/console.h"
#include "platform/audio/tone_player.h"
#include "platform/files/media_picker.h"
#include "platform/media/media_devices.h"
#include "platform/media/media_module.h"
#include "tests/support/private_bus.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_main.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

using namespace std::chrono_literals;

namespace {

constexpr const char *childArgument = "--use-the-media-module";

// The picker and a video, which live in the module too: one line each with
// the error they ended with.
void askPickerAndVideo()
{
    const std::unique_ptr<platform::MediaPicker> picker = platform::createSystemMediaPicker();
    try {
        testsupport::await(picker->pickVideo(platform::MediaPicker::Source::camera, nullptr), "the module's picker",
                           20s);
        std::printf("picker: no error\n");
    } catch (const std::exception &e) {
        std::printf("picker: %s\n", e.what());
    }
    const std::unique_ptr<platform::VideoController> video =
        platform::createSystemVideoController(QUrl::fromLocalFile(QStringLiteral("/nothing-here.webm")));
    try {
        testsupport::await(video->initialize(), "the module's video", 30s);
        std::printf("video: no error\n");
    } catch (const std::exception &e) {
        std::printf("video: %s\n", e.what());
    }
}

// The child: one line per finding on standard output, exit code 0 when the
// module gave audio and an offer.
int runChild()
{
    console::setSink([](const QString &line) { std::printf("console: %s\n", qUtf8Printable(line)); });
    std::unique_ptr<platform::MediaDevices> devices = platform::createSystemMediaDevices();
    try {
        auto stream = testsupport::await(devices->getUserMedia(platform::MediaConstraints::of(true, false)),
                                         "the module's capture", 20s);
        int samples = 0;
        const platform::MediaSinkHandle sink = stream->getAudioTracks().value(0)->addAudioSink(
            [&samples](const platform::AudioChunk &chunk) { samples += int(chunk.samples.size()); });
        if (!QTest::qWaitFor([&samples] { return samples > 0; }, 10000)) {
            std::printf("no audio\n");
            return 1;
        }
        std::printf("audio\n");
        platform::PeerConnectionConfig config;
        config.localAddresses = {QStringLiteral("127.0.0.1")};
        std::unique_ptr<platform::PeerConnection> pc = devices->createPeerConnection(config);
        pc->addStream(stream);
        const QString offer = testsupport::await(pc->createOffer(), "the module's offer", 20s);
        std::printf("offer %s\n", offer.contains(QLatin1String("m=audio")) ? "with audio" : "without audio");
        pc->close();
        stream->dispose();
        // The module's sounds, and its console lines on the app's console.
        platform::createSystemTonePlayer()->play(QStringLiteral("nothing-here.wav"));
        askPickerAndVideo();
        std::fflush(stdout);
        return 0;
    } catch (const platform::MediaError &e) {
        std::printf("error %s: %s\n", qUtf8Printable(e.name()), qUtf8Printable(e.message()));
        // Without the module a tone plays nothing and says why.
        platform::createSystemTonePlayer()->play(QStringLiteral("ringtone.wav"));
        askPickerAndVideo();
        std::fflush(stdout);
        return 2;
    }
}

struct ChildRun {
    int exitCode = -1;
    QByteArray output;
};

ChildRun runAsProgram(const QString &program, const QString &workingFolder)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUORVEL_MEDIA_TEST"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setWorkingDirectory(workingFolder);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    testsupport::endWithParent(child);
    child.start(program, {testsupport::suiteName(), QString::fromLatin1(childArgument)});
    ChildRun run;
    if (!child.waitForFinished(60000)) {
        testsupport::stopProcess(child);
        run.output = child.readAllStandardOutput() + "(the child did not end within 60 s)";
        return run;
    }
    run.exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    run.output = child.readAllStandardOutput();
    return run;
}

QString builtModule()
{
    return qEnvironmentVariable("QUORVEL_BINARY_DIR") + QStringLiteral("/bin/") +
           QString::fromLatin1(platform::mediamodule::path);
}

// A folder holding a copy of this program, with the built module in its
// data/ when `withModule`.
bool makeProgramFolder(const QTemporaryDir &dir, bool withModule, QString *program)
{
    *program = dir.filePath(QStringLiteral("tst_media_module"));
    if (!QFile::copy(QCoreApplication::applicationFilePath(), *program) ||
        !QFile::setPermissions(*program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return false;
    return !withModule || (QDir(dir.path()).mkpath(QStringLiteral("data")) &&
                           QFile::copy(builtModule(), dir.filePath(QString::fromLatin1(platform::mediamodule::path))));
}

} // namespace

class TestMediaModule : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void capturesAndOffersThroughTheModuleBesideTheProgram()
    {
        QVERIFY2(QFile::exists(builtModule()), qPrintable(builtModule()));
        QTemporaryDir folder, elsewhere;
        QString program;
        QVERIFY(makeProgramFolder(folder, true, &program));
        const ChildRun run = runAsProgram(program, elsewhere.path());
        QVERIFY2(run.output.contains("audio\noffer with audio\n"), run.output.constData());
        QVERIFY2(run.output.contains("console: tone player: no asset nothing-here.wav\n"), run.output.constData());
        // The module's own picker and player answered.
        QVERIFY2(run.output.contains("picker: Recording a video is not available on this computer\n"),
                 run.output.constData());
        QVERIFY2(run.output.contains("video: The video cannot be played: ") &&
                     !run.output.contains("video: The video cannot be played: the media module"),
                 run.output.constData());
        QCOMPARE(run.exitCode, 0);
    }

    void moduleInTheWorkingFolderIsNotOpened()
    {
        QTemporaryDir folder, working;
        QString program;
        QVERIFY(makeProgramFolder(folder, false, &program));
        QVERIFY(QDir(working.path()).mkpath(QStringLiteral("data")));
        QVERIFY(QFile::copy(builtModule(), working.filePath(QString::fromLatin1(platform::mediamodule::path))));
        const ChildRun run = runAsProgram(program, working.path());
        QCOMPARE(run.exitCode, 2);
        // The failure names where the module was looked for, and says so on the app's console.
        const QByteArray expected = folder.filePath(QString::fromLatin1(platform::mediamodule::path)).toUtf8();
        QVERIFY2(run.output.contains("error NotSupportedError: the media module cannot be opened: "),
                 run.output.constData());
        QVERIFY2(run.output.contains(expected), run.output.constData());
        QVERIFY2(run.output.contains("console: media: the media module cannot be opened"), run.output.constData());
        QVERIFY2(run.output.contains("console: tone player: ringtone.wav: the media module cannot be opened: "),
                 run.output.constData());
        QVERIFY2(run.output.contains("picker: the media module cannot be opened: "), run.output.constData());
        QVERIFY2(run.output.contains("video: The video cannot be played: the media module cannot be opened: "),
                 run.output.constData());
    }
};

QUORVEL_TEST_SUITE([](int argc, char *argv[]) {
    QApplication app(argc, argv);
    if (argc == 2 && qstrcmp(argv[1], childArgument) == 0)
        return runChild();
    TestMediaModule tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return testsupport::runTests(tc, argc, argv);
})

#include "tst_media_module.moc"
