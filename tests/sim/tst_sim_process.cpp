#include "base/tls.h"
#include "tests/sim/sim_client.h"
#include "tests/support/test_main.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QTemporaryDir>

// quorvel-sim as scripts and tests start it: a child process with --state-dir.
class TestSimProcess final : public QObject {
    Q_OBJECT
private:
    static QString program() { return qEnvironmentVariable("QUORVEL_BINARY_DIR") + QStringLiteral("/bin/quorvel-sim"); }

private Q_SLOTS:
    void servesUntilSigterm()
    {
        QTemporaryDir state;
        QProcess sim;
        sim.setProcessChannelMode(QProcess::ForwardedChannels);
        sim.start(program(), {QStringLiteral("--state-dir"), state.path()});
        QVERIFY2(sim.waitForStarted(5000), qPrintable(sim.errorString()));

        const QString envPath = state.filePath(QStringLiteral("env"));
        QVERIFY2(QTest::qWaitFor([&] { return QFile::exists(envPath); }, 10000), "no env file");
        QFile envFile(envPath);
        QVERIFY(envFile.open(QIODevice::ReadOnly));
        QHash<QString, QString> env;
        for (const QByteArray &line : envFile.readAll().split('\n')) {
            const qsizetype eq = line.indexOf('=');
            if (eq > 0)
                env.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
        }
        for (const char *name : {"QUORVEL_API_URL", "QUORVEL_UPLOADS_URL", "QUORVEL_WEB_URL",
                                 "QUORVEL_GOOGLE_RELAY_URL", "QUORVEL_APPLE_RELAY_URL", "QUORVEL_CA_FILE"})
            QVERIFY2(!env.value(QString::fromLatin1(name)).isEmpty(), name);
        QCOMPARE(env.value(QStringLiteral("QUORVEL_CA_FILE")), state.filePath(QStringLiteral("ca.pem")));

        // Verified against ca.pem: any TLS error would fail the request.
        QVERIFY(tls::installCaFile(env.value(QStringLiteral("QUORVEL_CA_FILE"))));
        QNetworkAccessManager nam;
        const auto picture = QCoro::waitFor(simtest::request(
            nam, "GET", QUrl(env.value(QStringLiteral("QUORVEL_UPLOADS_URL")) + QStringLiteral("/images/sample.png"))));
        QCOMPARE(picture.error, QNetworkReply::NoError);
        QCOMPARE(picture.status, 200);
        QVERIFY(picture.body.startsWith("\x89PNG"));
        const auto api = QCoro::waitFor(
            simtest::request(nam, "GET", QUrl(env.value(QStringLiteral("QUORVEL_API_URL")) + QStringLiteral("/none"))));
        QCOMPARE(api.status, 404);

        sim.terminate(); // SIGTERM
        QVERIFY(sim.waitForFinished(5000));
        QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
        QCOMPARE(sim.exitCode(), 0);
    }

    void refusesWithoutStateDir()
    {
        QProcess sim;
        sim.start(program(), {});
        QVERIFY(sim.waitForFinished(5000));
        QCOMPARE(sim.exitCode(), 2);
    }
};

QUORVEL_TEST_MAIN(TestSimProcess)
#include "tst_sim_process.moc"
