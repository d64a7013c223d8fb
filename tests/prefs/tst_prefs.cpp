// The system preferences in processes of their own (prefs_probe), against a
// real Secret Service under a private session bus, a Secret Service that never
// answers, and no session bus at all.
#include "platform/prefs/fake_preferences.h"
#include "tests/support/private_bus.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_main.h"

#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>

#include <QCoro/QCoroTask>

namespace {

// Starts prefs_probe as a new process for each step and judges the system preferences by the lines
// it prints and the files it leaves. A test prepares an environment (a private bus with a keyring,
// a bus with a silent service, or no bus), and runProbe() turns a list of commands into a
// ProbeRun. Steps share only what outlives a process, the keyring and the configuration folder, so
// their order matters. The last test starts no process and puts the in-process fake through the
// same rules.
const QString kMemoryLine = QStringLiteral("secrets are kept in memory for this run only and will not be kept.");

// The defaults describe a probe that could not be started: unfinished, exit code -1, no lines.
struct ProbeRun {
    bool finished = false;
    int exitCode = -1;
    QStringList lines;

    // Counts the lines that contain the fragment, not its occurrences, so a console line may carry
    // other text around it.
    [[nodiscard]] int count(const QString &fragment) const
    {
        int n = 0;
        for (const QString &line : lines)
            n += line.contains(fragment) ? 1 : 0;
        return n;
    }
    // Compares whole lines: "read login=tok-1" is not found in "read login=tok-12".
    [[nodiscard]] bool has(const QString &line) const { return lines.contains(line); }
};

// Runs the probe with the given environment and commands; a probe that does
// not end within the limit is killed and reported unfinished.
ProbeRun runProbe(const QProcessEnvironment &env, const QStringList &commands, int limitMs = 30000)
{
    QProcess process;
    testsupport::endWithParent(process);
    // Replaces the inherited environment entirely, so the probe sees the bus and folders of env
    // and not those of the desktop running the test.
    process.setProcessEnvironment(env);
    // Standard error goes straight to the test's own; lines holds standard output alone.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The probe is looked up beside the test program, whatever the working directory is.
    process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/prefs_probe"), commands);
    ProbeRun run;
    if (!process.waitForStarted(5000))
        return run;
    run.finished = process.waitForFinished(limitMs);
    if (!run.finished)
        testsupport::stopProcess(process);
    // Means something only if finished is true; a killed probe has no exit code of its own.
    run.exitCode = process.exitCode();
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    // The output ends in a newline, which would otherwise add an empty last line: "a\nb\n" gives
    // two lines, not three.
    run.lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    qInfo().noquote() << "probe" << commands.join(QLatin1Char(' ')) << "->" << run.lines.join(QStringLiteral(" | "));
    return run;
}

// A missing or unreadable file reads as empty. A check that a text is absent therefore also passes
// without a file, unless a contains() check on the same bytes shows that it was read.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Takes every call and never answers: a Secret Service that hangs.
class SilentService final : public QDBusVirtualObject {
public:
    QString introspect(const QString &) const override { return {}; }
    // True tells QtDBus that the call was handled, so it sends no error reply and the caller waits
    // until its own time-out. With false the caller would get an error at once, which is a
    // refusing service and not a hanging one.
    bool handleMessage(const QDBusMessage &, const QDBusConnection &) override { return true; }
};

} // namespace

// Each test makes its own bus, temporary folder or fake, so nothing carries over from one test to
// the next.
class TestPreferences final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void secretServiceKeepsSecretsOutOfThePlainFile()
    {
        if (!testsupport::PrivateBus::keyringInstalled())
            QSKIP("dbus-daemon or gnome-keyring-daemon is not installed (scripts/setup.sh installs them)");
        // Lives until the end of the test, so that the probes below all talk to the same keyring.
        testsupport::PrivateBus bus;
        QVERIFY2(bus.start(), qPrintable(bus.error()));
        QVERIFY2(bus.startKeyring(), qPrintable(bus.error()));
        const QProcessEnvironment env = bus.childEnvironment();
        const QString prefsFile = bus.configFolder() + QStringLiteral("/Quorvel/preferences.ini");

        // An older run kept the login token in the plain file.
        ProbeRun older =
            runProbe(env, {QStringLiteral("plain:login=legacy-token-4711"), QStringLiteral("plain:device_uuid=dev-1")});
        QVERIFY(older.finished);
        // Makes sure of the starting point: without the token in the file, its absence later would
        // prove nothing.
        QVERIFY(fileBytes(prefsFile).contains("legacy-token-4711"));

        // The order of the commands matters: reading login moves the old plain value into the
        // keyring, and getplain afterwards finds it gone.
        ProbeRun first =
            runProbe(env, {QStringLiteral("read:login"), QStringLiteral("write:session=S3CR3T-SESSION"),
                           QStringLiteral("read:session"), QStringLiteral("getplain:login"), QStringLiteral("state")});
        QVERIFY(first.finished);
        QCOMPARE(first.exitCode, 0);
        QVERIFY(first.has(QStringLiteral("read login=legacy-token-4711")));
        QVERIFY(first.has(QStringLiteral("write session kept")));
        QVERIFY(first.has(QStringLiteral("read session=S3CR3T-SESSION")));
        QVERIFY(first.has(QStringLiteral("getplain login none")));
        QVERIFY(first.has(QStringLiteral("state protected")));
        // The console line belongs to the fallback to memory, so it must not appear while the
        // keyring works.
        QCOMPARE(first.count(kMemoryLine), 0);

        const QByteArray plain = fileBytes(prefsFile);
        // An ordinary setting stays in the plain file, which also shows that the file was there
        // for the two checks below.
        QVERIFY(plain.contains("dev-1"));
        QVERIFY(!plain.contains("legacy-token-4711"));
        QVERIFY(!plain.contains("S3CR3T-SESSION"));
        // The names file holds names only.
        const QByteArray names = fileBytes(bus.configFolder() + QStringLiteral("/Quorvel/secret-names.ini"));
        QVERIFY(names.contains("session"));
        QVERIFY(!names.contains("S3CR3T-SESSION"));

        // A new process reads both back from the keyring.
        ProbeRun second = runProbe(env, {QStringLiteral("read:login"), QStringLiteral("read:session")});
        // This process has written nothing itself, so the values cannot come from its memory.
        QVERIFY(second.finished);
        QVERIFY(second.has(QStringLiteral("read login=legacy-token-4711")));
        QVERIFY(second.has(QStringLiteral("read session=S3CR3T-SESSION")));

        // A removal takes the secret away; clear() in yet another process takes the rest.
        ProbeRun removal = runProbe(
            env, {QStringLiteral("write:sip_pw=pw-1"), QStringLiteral("remove:sip_pw"), QStringLiteral("read:sip_pw")});
        // The value was written first in the same run, so "none" means removed rather than never
        // stored.
        QVERIFY(removal.has(QStringLiteral("read sip_pw none")));
        // This process has neither read nor written a secret, so clear() has to find them from
        // what earlier processes stored.
        ProbeRun clearing = runProbe(env, {QStringLiteral("clear")});
        QVERIFY(clearing.has(QStringLiteral("clear")));
        ProbeRun after = runProbe(env, {QStringLiteral("read:login"), QStringLiteral("read:session"),
                                        QStringLiteral("getplain:device_uuid")});
        QVERIFY(after.has(QStringLiteral("read login none")));
        QVERIFY(after.has(QStringLiteral("read session none")));
        // clear() empties the ordinary settings as well as the secrets.
        QVERIFY(after.has(QStringLiteral("getplain device_uuid none")));
        QVERIFY(!fileBytes(bus.configFolder() + QStringLiteral("/Quorvel/secret-names.ini")).contains("session"));
        QCOMPARE(after.count(kMemoryLine), 0);
    }

    void silentSecretServiceIsGivenUpAfterOneWait()
    {
        // A bus is enough here, as the test plays the secret service itself.
        if (!testsupport::PrivateBus::busInstalled())
            QSKIP("dbus-daemon is not installed (scripts/setup.sh installs it)");
        testsupport::PrivateBus bus;
        QVERIFY2(bus.start(), qPrintable(bus.error()));
        QDBusConnection service = bus.connect(QStringLiteral("silent-secrets"));
        SilentService silent;
        // SubPath with "/" hands the object the calls to paths below it too, so no call gets an
        // "unknown object" error in reply.
        QVERIFY(service.registerVirtualObject(QStringLiteral("/"), &silent, QDBusConnection::SubPath));
        // The name is taken last: once it is owned, clients can find the service, and the object
        // has to be in place by then.
        QVERIFY(service.registerService(QStringLiteral("org.freedesktop.secrets")));

        // Without the give-up, each of these would wait its own time-out in
        // QtKeychain's queue behind the first, and the probe would be killed.
        ProbeRun run = runProbe(
            bus.childEnvironment(),
            {QStringLiteral("--timeout-ms"), QStringLiteral("1500"), QStringLiteral("write:login=tok-1"),
             QStringLiteral("write:session=ses-1"), QStringLiteral("read:login"), QStringLiteral("read:session"),
             QStringLiteral("write:sip_pw=pw-2"), QStringLiteral("read:sip_pw"), QStringLiteral("remove:sip_pw"),
             QStringLiteral("read:sip_pw"), QStringLiteral("state")},
            6000);
        // Eight commands touch secrets. At 1500 ms each they would need 12000 ms, twice the limit
        // of 6000 ms; with a single wait the probe ends well within it.
        QVERIFY(run.finished);
        // One line for the run, however many commands fall back to memory after the first.
        QCOMPARE(run.count(kMemoryLine), 1);
        QVERIFY(run.has(QStringLiteral("read login=tok-1")));
        QVERIFY(run.has(QStringLiteral("read session=ses-1")));
        // The read before the removal prints pw-2, so this line can only come from the one after
        // it: removal works on the values in memory too.
        QVERIFY(run.has(QStringLiteral("read sip_pw none")));
        QVERIFY(run.has(QStringLiteral("state memory")));
        // Falling back means memory, not the plain file.
        QVERIFY(!fileBytes(bus.configFolder() + QStringLiteral("/Quorvel/preferences.ini")).contains("tok-1"));
    }

    void noSessionBusKeepsSecretsInMemory()
    {
        QTemporaryDir dir;
        // Needs no daemon, so unlike the tests above this one has no skip.
        const QProcessEnvironment env = testsupport::PrivateBus::environmentWithoutBus(dir.path());
        const QString prefsFile = dir.path() + QStringLiteral("/config/Quorvel/preferences.ini");

        ProbeRun older = runProbe(env, {QStringLiteral("plain:login=legacy-token-99")});
        QVERIFY(older.finished);

        ProbeRun run = runProbe(env, {QStringLiteral("read:login"), QStringLiteral("write:session=ses-nobus"),
                                      QStringLiteral("read:session"), QStringLiteral("plain:device_uuid=dev-2"),
                                      QStringLiteral("write:sip_pw=pw-nobus"), QStringLiteral("state")});
        QVERIFY(run.finished);
        // Keeping secrets in memory is no error for the probe, which would end with 2 for an
        // unknown command and 3 for an exception.
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.count(kMemoryLine), 1);
        // With nowhere safer to go, the old plain value is used and stays.
        QVERIFY(run.has(QStringLiteral("read login=legacy-token-99")));
        // The probe prints "memory" when writeSecret() returns false; the value can still be read
        // back in the same process.
        QVERIFY(run.has(QStringLiteral("write session memory")));
        QVERIFY(run.has(QStringLiteral("read session=ses-nobus")));
        QVERIFY(run.has(QStringLiteral("state memory")));
        const QByteArray plain = fileBytes(prefsFile);
        // The same run did write to this file, so the missing secrets below were really held back.
        QVERIFY(plain.contains("dev-2"));
        QVERIFY(plain.contains("legacy-token-99"));
        QVERIFY(!plain.contains("ses-nobus"));
        QVERIFY(!plain.contains("pw-nobus"));

        // Nothing of the memory survives; a newer write replaces the old plain value.
        ProbeRun next = runProbe(env, {QStringLiteral("read:session"), QStringLiteral("write:login=new-token"),
                                       QStringLiteral("getplain:login")});
        QVERIFY(next.has(QStringLiteral("read session none")));
        // The write drops the old plain value although the new one is held in memory only. After
        // this run neither token is in the file.
        QVERIFY(next.has(QStringLiteral("getplain login none")));
        // The line comes once per process, so a new run prints it again.
        QCOMPARE(next.count(kMemoryLine), 1);
        QVERIFY(!fileBytes(prefsFile).contains("new-token"));
    }

    // A preferences file that cannot be written (a folder stands where the
    // file goes, which stops root too): the values stay for this run, and
    // one console line says, once, that they are not being saved.
    void unwritableSettingsSayOnce()
    {
        QTemporaryDir dir;
        const QProcessEnvironment env = testsupport::PrivateBus::environmentWithoutBus(dir.path());
        const QString prefsFile = dir.path() + QStringLiteral("/config/Quorvel/preferences.ini");
        QVERIFY(QDir().mkpath(prefsFile));
        ProbeRun run = runProbe(env, {QStringLiteral("plain:device_uuid=dev-3"), QStringLiteral("plain:sip_joins={}"),
                                      QStringLiteral("plain:sips=[]"), QStringLiteral("getplain:sips")});
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 0);
        // Three settings are written, yet the line appears once, with the full path of the file.
        QCOMPARE(run.count(QStringLiteral("Settings cannot be written to ") + prefsFile +
                           QStringLiteral(": changes are kept for this run only and are not being saved.")),
                 1);
        QVERIFY(run.has(QStringLiteral("getplain sips=[]")));

        // A file that can be written says nothing.
        QVERIFY(QDir(prefsFile).removeRecursively());
        // A new process at the same path; the folder's removal is the one change that lets the
        // file be written.
        ProbeRun writable = runProbe(env, {QStringLiteral("plain:device_uuid=dev-4")});
        QCOMPARE(writable.count(QStringLiteral("Settings cannot be written")), 0);
        QVERIFY(fileBytes(prefsFile).contains("dev-4"));
    }

    // Holds the fake to the behaviour shown above for the real preferences, so that tests built on
    // it can rely on the same rules.
    void fakeFollowsTheSameRules()
    {
        platform::FakePreferences fake;
        // Put straight into the map, past the fake's own methods, as a value left by an older run
        // would be.
        fake.plain.insert(QStringLiteral("login"), QStringLiteral("old"));
        QCOMPARE(testsupport::await(fake.readSecret(QStringLiteral("login")), "the fake reading a stray plain value"),
                 std::optional<QString>(QStringLiteral("old")));
        // Reading moved the value: it is gone from the plain store and now among the secrets.
        QVERIFY(!fake.plain.contains(QStringLiteral("login")));
        QCOMPARE(fake.secrets.value(QStringLiteral("login")), QStringLiteral("old"));

        fake.plain.insert(QStringLiteral("session"), QStringLiteral("stale"));
        QVERIFY(testsupport::await(fake.writeSecret(QStringLiteral("session"), QStringLiteral("fresh")),
                                   "the fake moving a secret out of the plain store"));
        // A write also clears a plain value of the same name, so "stale" cannot turn up again
        // beside "fresh".
        QVERIFY(!fake.plain.contains(QStringLiteral("session")));

        // From here the fake acts like a system without a secret store, where writeSecret()
        // returns false.
        fake.keepsSecrets = false;
        QVERIFY(!testsupport::await(fake.writeSecret(QStringLiteral("x"), QStringLiteral("y")),
                                    "the fake refusing a secret"));
        testsupport::await(fake.clear(), "the fake clearing");
        // Both stores are empty, as after the probe's clear command.
        QVERIFY(fake.secrets.isEmpty());
        QVERIFY(fake.plain.isEmpty());
    }
};

QUORVEL_TEST_MAIN(TestPreferences)
#include "tst_prefs.moc"
