/*
 * Starts the quorvel-sim program as a child process and talks to it only from outside: over its
 * command line, the env file in its state directory, HTTPS and SIGTERM. The tests that serve
 * requests wait for the env file, read the URLs and the CA path from it, and install that CA
 * before the first request, since TLS would fail without it. The demo test then goes through a
 * client's steps in order, because each answer supplies the next request: sign-in gives the
 * session, the session gives the PBX keys, and the keys encipher the join. What the join returns
 * is finally compared with the Kamailio config on disk.
 */
#include "base/aes_cbc.h"
#include "base/json_read.h"
#include "base/tls.h"
#include "sim/pbx/demo_pbx.h"
#include "sim/pbx/kamailio_config.h"
#include "tests/sim/sim_client.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_main.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <csignal>
#include <sys/prctl.h>

// quorvel-sim as scripts and tests start it: a child process with --state-dir.
class TestSimProcess final : public QObject {
    Q_OBJECT
private:
    // QUORVEL_BINARY_DIR has to be set by whoever runs the test, since the path is built from it
    // without a fallback.
    static QString program() { return qEnvironmentVariable("QUORVEL_BINARY_DIR") + QStringLiteral("/bin/quorvel-sim"); }

    // Splits each line at its first equals sign, so A=b=c gives the key A with the value b=c.
    // Lines without a key are skipped, a repeated key keeps its last value, and a file that cannot
    // be opened gives an empty hash.
    static QHash<QString, QString> readEnv(const QString &path)
    {
        QHash<QString, QString> env;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return env;
        for (const QByteArray &line : file.readAll().split('\n')) {
            const qsizetype eq = line.indexOf('=');
            if (eq > 0)
                env.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
        }
        return env;
    }

    // A JSON answer's body; a discarded value when it is none.
    static Json post(QNetworkAccessManager &nam, const QUrl &url, const Json &body)
    {
        // The HTTP status and any network error are not examined here. A failed request shows up
        // as a discarded value or missing fields, which the caller's checks then catch.
        const auto reply =
            testsupport::await(simtest::request(nam, "POST", url, QByteArray::fromStdString(body.dump())),
                               "the POST to the simulator child");
        return parseJsonOrDiscarded(reply.body);
    }

    static QString text(const Json &obj, const char *key)
    {
        // The conditions run left to right, so obj[key] is reached only for an object that has the
        // key. Anything else gives an empty string, so a malformed answer fails a comparison
        // instead of throwing.
        return obj.is_object() && obj.contains(key) && obj[key].is_string() ? qs(obj[key].get<std::string>())
                                                                            : QString();
    }

private Q_SLOTS:
    void servesUntilSigterm()
    {
        // Declared before the process, so the directory is removed only after QProcess's
        // destructor has ended a child that an early failure left running.
        QTemporaryDir state;
        QProcess sim;
        sim.setProcessChannelMode(QProcess::ForwardedChannels);
        sim.start(program(), {QStringLiteral("--state-dir"), state.path()});
        QVERIFY2(sim.waitForStarted(5000), qPrintable(sim.errorString()));

        const QString envPath = state.filePath(QStringLiteral("env"));
        // The file's appearance is the sign that the simulator is ready; waitForStarted only tells
        // that the process exists.
        QVERIFY2(QTest::qWaitFor([&] { return QFile::exists(envPath); }, 10000), "no env file");
        const QHash<QString, QString> env = readEnv(envPath);
        for (const char *name : {"QUORVEL_API_URL", "QUORVEL_UPLOADS_URL", "QUORVEL_WEB_URL",
                                 "QUORVEL_GOOGLE_RELAY_URL", "QUORVEL_APPLE_RELAY_URL", "QUORVEL_CA_FILE"})
            QVERIFY2(!env.value(QString::fromLatin1(name)).isEmpty(), name);
        QCOMPARE(env.value(QStringLiteral("QUORVEL_CA_FILE")), state.filePath(QStringLiteral("ca.pem")));

        // Verified against ca.pem: any TLS error would fail the request.
        QVERIFY(tls::installCaFile(env.value(QStringLiteral("QUORVEL_CA_FILE"))));
        QNetworkAccessManager nam;
        const auto picture = testsupport::await(simtest::request(nam, "GET",
                                                                 QUrl(env.value(QStringLiteral("QUORVEL_UPLOADS_URL")) +
                                                                      QStringLiteral("/images/sample.png"))),
                                                "the sample picture from the simulator child");
        QCOMPARE(picture.error, QNetworkReply::NoError);
        QCOMPARE(picture.status, 200);
        // The hex escape ends before P, which is not a hex digit, so the literal is the byte 0x89
        // followed by PNG, the start of the PNG signature.
        QVERIFY(picture.body.startsWith("\x89PNG"));
        const auto api = testsupport::await(
            simtest::request(nam, "GET", QUrl(env.value(QStringLiteral("QUORVEL_API_URL")) + QStringLiteral("/none"))),
            "the API's answer from the simulator child");
        // An unknown path is enough here: a 404 can only come from an API server that answered
        // over verified TLS.
        QCOMPARE(api.status, 404);

        sim.terminate(); // SIGTERM
        QVERIFY(sim.waitForFinished(5000));
        // A process killed by an unhandled SIGTERM is reported as CrashExit, so this shows that
        // the simulator caught the signal and shut down by itself. The exit code has a meaning
        // only after a normal exit.
        QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
        QCOMPARE(sim.exitCode(), 0);
    }

    // What run.sh starts: the demo user's approved join, its PBX's keys, the
    // join's SIP account whose password is the one Kamailio's config checks,
    // and the directory; no secret of the run on the console.
    void servesTheDemoPbx()
    {
        const QString pbxHost = sim::DemoPbx::address();
        // The port is picked before the child starts and handed over in its environment, so the
        // test knows where to reach the PBX.
        const int pbxPort = sim::freePort(QHostAddress(pbxHost), false);
        QVERIFY(pbxPort > 0);
        QTemporaryDir state;
        QProcess sim;
        // Puts standard error into the same stream as standard output, so the search for secrets
        // at the end covers both.
        sim.setProcessChannelMode(QProcess::MergedChannels);
        // An environment set on a QProcess replaces the inherited one, so the port is added to a
        // copy of the current environment.
        QProcessEnvironment processEnv = QProcessEnvironment::systemEnvironment();
        processEnv.insert(QStringLiteral("QUORVEL_PBX_PORT"), QString::number(pbxPort));
        sim.setProcessEnvironment(processEnv);
        // It holds the demo's fixed address: an aborted test must not leave it listening.
        sim.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        sim.start(program(), {QStringLiteral("--state-dir"), state.path(), QStringLiteral("--demo-pbx")});
        QVERIFY2(sim.waitForStarted(5000), qPrintable(sim.errorString()));
        // Each failing check returns from the function early, and this guard then ends the child.
        // It is declared after sim and so runs before sim is destroyed; after a normal end there
        // is nothing left to kill.
        const auto stopOnFailure = qScopeGuard([&sim] {
            sim.kill();
            sim.waitForFinished(5000);
        });
        const QString envPath = state.filePath(QStringLiteral("env"));
        QVERIFY2(QTest::qWaitFor([&] { return QFile::exists(envPath); }, 10000), sim.readAll().constData());
        const QHash<QString, QString> env = readEnv(envPath);
        // The env file repeats the port, which shows that the child took it from its environment.
        QCOMPARE(env.value(QStringLiteral("QUORVEL_PBX_PORT")), QString::number(pbxPort));
        QVERIFY(tls::installCaFile(env.value(QStringLiteral("QUORVEL_CA_FILE"))));
        QNetworkAccessManager nam;
        const QString api = env.value(QStringLiteral("QUORVEL_API_URL"));

        const Json signedIn = post(
            nam, QUrl(api + QStringLiteral("/api/account")),
            {{"action", "authenticate"}, {"data", {{"user", {{"username", "demo"}, {"password", "demo-password"}}}}}});
        QCOMPARE(text(signedIn, "defaultjoinhostname"), pbxHost);
        const QString sessionId = text(signedIn, "sessionId");
        QVERIFY(!sessionId.isEmpty());
        // The session goes along unchanged with both myphone requests below, and its id is used
        // once more in the join.
        const Json session{{"sessionId", ss(sessionId)}, {"user", {{"username", "demo"}}}};
        const QUrl myphone(api + QStringLiteral("/api/myphone"));

        const Json joins = post(nam, myphone, {{"action", "GET_MYSIP_JOINS"}, {"session", session}});
        // The answer is an object keyed by PBX host. Exactly one entry is expected, and the at()
        // calls below rely on the key being there.
        QVERIFY2(joins.is_object() && joins.size() == 1 && joins.contains(ss(pbxHost)), joins.dump().c_str());
        QCOMPARE(text(joins.at(ss(pbxHost)), "status"), QStringLiteral("APPROVED"));
        QCOMPARE(text(joins.at(ss(pbxHost)), "hostname"), pbxHost);

        const Json keys =
            post(nam, myphone,
                 {{"action", "GET_QVSERVER_KEYS"}, {"session", session}, {"data", {{"hostname", ss(pbxHost)}}}});
        const QString key = text(keys, "kiv_key");
        const QString iv = text(keys, "kiv_iv");
        // Only the first 16 characters of the key and of the IV are used below, as a 16-byte AES
        // key and a 16-byte CBC block, so shorter values could not fill them.
        QVERIFY2(key.size() >= 16 && iv.size() >= 16 && !text(keys, "apikey").isEmpty(), keys.dump().c_str());

        // Requests to the PBX go enciphered, as the client sends them.
        const auto envelope = [&key, &iv](const Json &request) {
            // Encrypts the JSON text and wraps the result as base64 in a data field. The join and
            // the directory request both go through here with the same key and IV.
            const QByteArray cipher =
                aes::cbcEncrypt(key.left(16).toUtf8(), iv.left(16).toUtf8(), QByteArray::fromStdString(request.dump()));
            return Json{{"data", cipher.toBase64().toStdString()}};
        };
        const Json join{{"type", "join"},     {"hostname", ss(pbxHost)},
                        {"username", "demo"}, {"email", "demo@quorvel.invalid"},
                        {"device_token", ""}, {"sessionid", ss(sessionId)}};
        const QString pbx = QStringLiteral("https://%1:%2").arg(pbxHost).arg(pbxPort);
        const Json joined = post(nam, QUrl(pbx + QStringLiteral("/join")), envelope(join));
        // The join must yield exactly one account, which the at(0) below depends on.
        QVERIFY2(joined.value("statusCode", 0) == 200 && joined.value("data", Json()).size() == 1,
                 joined.dump().c_str());
        const Json account = joined.at("data").at(0);
        QCOMPARE(text(account, "sip_server"), pbxHost);
        // The port field carries its own colon, so port 8089 is sent as ":8089".
        QCOMPARE(text(account, "sip_portnum"), QStringLiteral(":%1").arg(sim::DemoPbx::sipPort()));
        QCOMPARE(text(account, "auth_user"), sim::DemoPbx::ownExtension);
        // Kept for the comparison with Kamailio's config and for the search of the console output.
        const QString password = text(account, "auth_password");
        QVERIFY(password.size() >= 16);

        const Json directory =
            post(nam, QUrl(pbx + QStringLiteral("/api")),
                 envelope({{"type", "MORE_MYCONTACT_EXTENSIONS"}, {"q", ""}, {"skip", 0}, {"username", "demo"}}));
        QStringList numbers;
        // The defaults turn a missing data or items field into an empty list, so the size check
        // below fails and prints the answer.
        for (const Json &e : directory.value("data", Json::object()).value("items", Json::array()))
            numbers << text(e, "number");
        // The user's own extension has to come first, followed by at least one more to call.
        QVERIFY2(numbers.size() >= 2 && numbers.first() == sim::DemoPbx::ownExtension, directory.dump().c_str());

        // Kamailio's config, for its owner only, checks that password on WSS 8089.
        QFile cfg(state.filePath(QStringLiteral("kamailio/kamailio.cfg")));
        QVERIFY(cfg.open(QIODevice::ReadOnly));
        QCOMPARE(cfg.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
        const QString config = QString::fromUtf8(cfg.readAll());
        QVERIFY(config.contains(
            QStringLiteral("if ($au == \"%1\") { $var(pw) = \"%2\"; }").arg(sim::DemoPbx::ownExtension, password)));
        // The config has to listen on the same host and port that the join answer gave the client,
        // or the account would lead nowhere.
        QVERIFY(config.contains(QStringLiteral("listen=tls:%1:%2").arg(pbxHost).arg(sim::DemoPbx::sipPort())));
        const QFileDevice::Permissions keyPermissions =
            QFile::permissions(state.filePath(QStringLiteral("kamailio/%1.key").arg(pbxHost)));
        QCOMPARE(keyPermissions & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
        // This part runs only where Kamailio is installed. The -c option makes it check the config
        // file and exit without serving, so no port is taken.
        if (!QStandardPaths::findExecutable(QStringLiteral("kamailio")).isEmpty()) {
            QProcess check;
            check.setProcessChannelMode(QProcess::MergedChannels);
            check.start(QStringLiteral("kamailio"), {QStringLiteral("-c"), QStringLiteral("-f"), cfg.fileName()});
            QVERIFY(check.waitForFinished(15000));
            QVERIFY2(check.exitCode() == 0, check.readAll().constData());
        }

        sim.terminate();
        QVERIFY(sim.waitForFinished(5000));
        QCOMPARE(sim.exitCode(), 0);
        // Read only after the child has ended, so output written during shutdown is searched as
        // well.
        const QByteArray console = sim.readAll();
        // All four values were checked above to be non-empty, which matters because an empty one
        // would be found in any output.
        for (const QString &secret : {password, key, iv, text(keys, "apikey")})
            QVERIFY2(!console.contains(secret.toUtf8()), "a secret of the demo reached the console");
    }

    void refusesWithoutStateDir()
    {
        QProcess sim;
        sim.start(program(), {});
        QVERIFY(sim.waitForFinished(5000));
        // Code 2 sets the refusal apart from a clean run, which ends with 0. That the process ends
        // at all within five seconds shows that it did not start serving.
        QCOMPARE(sim.exitCode(), 2);
    }
};

QUORVEL_TEST_MAIN(TestSimProcess)
#include "tst_sim_process.moc"
