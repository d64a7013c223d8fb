// The multipart upload of a file from disk, against the simulator's upload
// server over verified TLS.
#include "app/services/multipartUpload.h"
#include "base/endpoints.h"
#include "sim/central/accounts.h"
#include "sim/core/simulator.h"
#include "sim/uploads/avatar_upload.h"
#include "sim/uploads/upload_images.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_main.h"

#include <QFile>
#include <QTemporaryDir>

#include <memory>

// One simulator serves all the tests here, so an upload that one test makes is still recorded when
// the next runs. partsArriveInOrder wants exactly one recorded upload; a new test that uploads
// belongs after it.
class TestChatUpload final : public QObject {
    Q_OBJECT

    QTemporaryDir _state;
    QTemporaryDir _files;
    std::unique_ptr<sim::Simulator> _sim;

    // Gives the file's path, or an empty string when it can't be opened or written whole, so
    // callers check for empty. The file closes as f goes out of scope, which flushes it before the
    // upload reads it.
    QString writeFile(const QString &name, const QByteArray &content)
    {
        QFile f(_files.filePath(name));
        if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
            return {};
        return f.fileName();
    }

private Q_SLOTS:
    void initTestCase()
    {
        _sim = std::make_unique<sim::Simulator>();
        QVERIFY(_sim->start());
        QVERIFY(_sim->configureClient(_state.path()));
    }
    void cleanupTestCase() { _sim.reset(); }

    void quotedNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("quoted");
        QTest::newRow("plain") << QStringLiteral("me.png") << QByteArray("me.png");
        QTest::newRow("quote") << QStringLiteral("a\"b.png") << QByteArray("a%22b.png");
        // A raw CR LF would end the part's header line and let the rest of the name pass as a
        // header of its own. Only the two line-break bytes change; the colon, blank and slash
        // stay.
        QTest::newRow("CR LF and a header")
            << QStringLiteral("x\r\nContent-Type: text/html") << QByteArray("x%0D%0AContent-Type: text/html");
        QTest::newRow("UTF-8") << QStringLiteral("B\u00e4r.png") << QByteArray("B\xc3\xa4r.png");
    }
    void quotedNames()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, quoted);
        QCOMPARE(MultipartUpload::quoted(name), quoted);
    }

    // Fields first in their order, then the file, whole, under its own name.
    void partsArriveInOrder()
    {
        QByteArray content(300 * 1024, '\0');
        // 7 is odd, so the bytes run through all 256 values and repeat every 256: 0, 7, 14, ...
        // and 3 at i = 37. Zero, CR and LF are among them, so a cut or changed byte shows.
        for (int i = 0; i < content.size(); ++i)
            content[i] = char(i * 7);
        const QString path = writeFile(QStringLiteral("a\"b.png"), content);
        QVERIFY(!path.isEmpty());
        auto &accounts = _sim->state<sim::CentralAccounts>();
        accounts.addAccount(QStringLiteral("ann"), QStringLiteral("ann-password-1"));
        const QString session = accounts.issueSession(QStringLiteral("ann"));

        MultipartUpload upload(Endpoints::uploads(QStringLiteral("/api/uploadmyavatar")), QStringLiteral("uploadfile"),
                               path);
        upload.setHeader("Accept", "application/json");
        upload.addField(QStringLiteral("sessionId"), session);
        upload.addField(QStringLiteral("username"), QStringLiteral("ann"));
        QCOMPARE(upload.fileName(), QStringLiteral("a\"b.png"));
        QCOMPARE(upload.fileSize(), qint64(content.size()));
        const common::HttpAnswer answer = testsupport::await(upload.send(), "the upload");
        QCOMPARE(answer.status, 200);

        const auto &uploads = _sim->state<sim::AvatarUploads>().uploads;
        QCOMPARE(uploads.size(), std::size_t(1));
        QVERIFY(uploads[0].contentType.startsWith("multipart/form-data; boundary="));
        const std::vector<sim::FormPart> &parts = uploads[0].parts;
        QCOMPARE(parts.size(), std::size_t(3));
        QCOMPARE(parts[0].name, QStringLiteral("sessionId"));
        QCOMPARE(parts[0].body, session.toUtf8());
        QCOMPARE(parts[1].name, QStringLiteral("username"));
        QCOMPARE(parts[1].body, QByteArray("ann"));
        QCOMPARE(parts[2].name, QStringLiteral("uploadfile"));
        // The quote leaves as %22 and must be a quote again once the server has read the part.
        QCOMPARE(parts[2].filename, std::optional<QString>(QStringLiteral("a\"b.png")));
        QCOMPARE(parts[2].contentType, QByteArray("application/octet-stream"));
        QVERIFY(parts[2].body == content);
        // Kept under the user's name, ann.png, not under the name of the uploaded file.
        QVERIFY(_sim->state<sim::UploadImages>().pictures.value(QStringLiteral("ann.png")) == content);
    }

    // The constructor stands outside the check, so it must accept a path with no file; the error
    // has to come out of the awaited send.
    void unreadableFileSendsNothing()
    {
        // Counted first, as the total is 1 after partsArriveInOrder but 0 when this test runs
        // alone.
        const int before = int(_sim->state<sim::AvatarUploads>().uploads.size());
        MultipartUpload upload(Endpoints::uploads(QStringLiteral("/api/uploadmyavatar")), QStringLiteral("uploadfile"),
                               _files.filePath(QStringLiteral("missing.png")));
        QVERIFY_THROWS_EXCEPTION(common::TransportError, testsupport::await(upload.send(), "the refused upload"));
        QCOMPARE(int(_sim->state<sim::AvatarUploads>().uploads.size()), before);
    }
};

QUORVEL_TEST_MAIN(TestChatUpload)
#include "tst_chat_upload.moc"
