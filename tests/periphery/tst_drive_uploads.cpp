// The drive's uploads actions and file upload against the simulator over TLS.
#include "app/globals/globals.h"
#include "app/models/sessionModel.h"
#include "app/services/multipartUpload.h"
#include "app/services/myDrive.h"
#include "base/console.h"
#include "sim/core/simulator.h"
#include "sim/uploads/drive_files.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_main.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Calls the drive functions directly, with no window, and checks each from both ends: the result
// the caller gets, and what the simulator logged or stored. Each test and data row starts with a
// new simulator and a configured client, but the session is a global and the folder of local files
// is shared by the whole run.
class TestDriveUploads final : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<sim::Simulator> _sim;
    std::unique_ptr<QTemporaryDir> _state;
    QTemporaryDir _files;

    sim::DriveFiles &drive() { return _sim->state<sim::DriveFiles>(); }

    // Makes a local file of the given size without writing its content: resize() sets the length
    // and the bytes read as zero. Opening for writing empties an earlier file of the same name, so
    // rows may reuse a name. An empty path means failure, and callers check for it where it
    // matters.
    QString fileOf(const QString &name, qint64 size)
    {
        const QString path = _files.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(size))
            return {};
        return path;
    }
    QStringList names(const std::vector<FileModel> &files)
    {
        QStringList out;
        for (const FileModel &f : files)
            out << f.name;
        return out;
    }

private Q_SLOTS:
    void init()
    {
        _sim = std::make_unique<sim::Simulator>();
        QVERIFY(_sim->start());
        _state = std::make_unique<QTemporaryDir>();
        QVERIFY(_sim->configureClient(_state->path()));
        // The uploads send these two values as form fields, and the field test below expects
        // exactly them.
        Globals::session->sessionId = QStringLiteral("session-ann-1");
        Globals::session->user.username = QStringLiteral("ann");
    }
    void cleanup() { _sim.reset(); }

    // The limit is inclusive: 50000000 bytes pass and 50000001 do not. The rejected sizes have
    // "sent" 0, as they must be turned down locally before any request goes out.
    void uploadResults_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<int>("statusCode");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("sent");
        QTest::newRow("exactly the maximum") << qint64(50000000) << 200 << "" << 1;
        QTest::newRow("one byte more") << qint64(50000001) << 500 << "Max file size is 50000000" << 0;
        QTest::newRow("empty") << qint64(0) << 500 << "File is empty" << 0;
    }
    void uploadResults()
    {
        QFETCH(qint64, size);
        QFETCH(int, statusCode);
        QFETCH(QString, message);
        QFETCH(int, sent);
        const QString path = fileOf(QStringLiteral("picture.png"), size);
        QVERIFY(!path.isEmpty());
        // Sending 50 MB over TLS can take a while, hence the longer limit of 60 seconds.
        const Json result = testsupport::await(myDrive::uploadFile(path, MyDriveFilePickerSettings::empty()),
                                               "the upload", std::chrono::seconds(60));
        QCOMPARE(result["statusCode"].get<int>(), statusCode);
        QCOMPARE(qs(result["message"].get<std::string>()), message);
        QCOMPARE(_sim->log().count(sim::servers::uploads, QStringLiteral("/uploadmydrive")), sent);
        if (sent) {
            QCOMPARE(drive().uploads.size(), std::size_t(1));
            // The simulator's own count of the file's bytes shows that the content arrived whole.
            QCOMPARE(drive().uploads.front().fileBytes, size);
        }
    }

    void theFormCarriesItsFieldsInOrderAndAnEscapedName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("inHeader");
        QTest::newRow("quote") << "a\"b.png" << QByteArray("a%22b.png");
        // Raw, a trailing backslash would escape the closing quote.
        QTest::newRow("backslash") << "b\\" << QByteArray("b%5C");
        // Both characters are escaped one by one: the backslash becomes %5C and the quote %22, in
        // their original order.
        QTest::newRow("backslash and quote") << "c\\\"d.png" << QByteArray("c%5C%22d.png");
    }
    void theFormCarriesItsFieldsInOrderAndAnEscapedName()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, inHeader);
        // Tested on its own first, so a wrong escape shows up here rather than as a puzzling form
        // header.
        QCOMPARE(MultipartUpload::quoted(name), inHeader);
        const QString path = fileOf(name, 64);
        QVERIFY(!path.isEmpty());
        const Json result =
            testsupport::await(myDrive::uploadFile(path, MyDriveFilePickerSettings::empty()), "the upload");
        QCOMPARE(result["statusCode"].get<int>(), 200);
        QCOMPARE(drive().uploads.size(), std::size_t(1));
        const sim::DriveFiles::Upload &upload = drive().uploads.front();
        QStringList fields;
        QString fileName;
        for (const sim::FormPart &p : upload.parts) {
            if (p.filename) {
                fileName = *p.filename;
                // The quote cannot end the file name early in the part's head.
                QVERIFY2(p.disposition.endsWith("filename=\"" + inHeader + '"'), p.disposition.constData());
                QCOMPARE(p.name, QStringLiteral("uploadfile"));
                QCOMPARE(p.contentType, QByteArrayLiteral("application/octet-stream"));
            } else {
                // The plain fields are collected as "name=value" in the order they came, so the
                // comparison below checks order as well as content.
                fields << p.name + QLatin1Char('=') + QString::fromUtf8(p.body);
            }
        }
        QCOMPARE(fields, (QStringList{"src=mydrive", "dir=/images", "content_type=image", "sessionId=session-ann-1",
                                      "username=ann"}));
        // The simulator undoes the escapes, so the server side ends up with the name as it is on
        // disk.
        QCOMPARE(fileName, name);
        QCOMPARE(_sim->log().entries().back().header("Accept"), QByteArrayLiteral("application/json"));
    }

    void aServerErrorIsReported()
    {
        // Replaces the answer to one request only. The caller does not see the 503: it gets a 500
        // and a general message.
        _sim->uploads().answerOnce("POST", QStringLiteral("/uploadmydrive"), sim::Response::empty(503));
        const Json result = testsupport::await(
            myDrive::uploadFile(fileOf(QStringLiteral("x.png"), 10), MyDriveFilePickerSettings::empty()),
            "the refused upload");
        QCOMPARE(result["statusCode"].get<int>(), 500);
        QCOMPARE(qs(result["message"].get<std::string>()), QStringLiteral("Server error. Please try again later."));
    }

    void settingsLoadOnlyWithTheirTypes()
    {
        const MyDriveFilePickerSettings loaded =
            testsupport::await(myDrive::initFilePicker(DirectoryModel::images()), "the settings");
        QVERIFY(loaded.loaded);
        QCOMPARE(loaded.max_size, qint64(50000000));
        // The capture must exist before fromJson() runs, or the line it prints would be missed.
        console::Capture console;
        const MyDriveFilePickerSettings wrong =
            MyDriveFilePickerSettings::fromJson(Json{{"max_size", "big"}, {"allowed_extensions", Json::array()}});
        QVERIFY(!wrong.loaded);
        // A "max_size" of the wrong type does not end up as 0; the limit stays at 50000000
        // although loading failed.
        QCOMPARE(wrong.max_size, qint64(50000000));
        QVERIFY(console.text().startsWith(QStringLiteral("826: ")));
        // A missing "max_size" and a number among the extensions are both tolerated, so the type
        // check is not equally strict everywhere.
        QVERIFY(MyDriveFilePickerSettings::fromJson(Json{{"allowed_extensions", Json::array({"png", 3})}}).loaded);
    }

    void pagesOfTheFolder()
    {
        const DirectoryModel dir = DirectoryModel::images();
        std::optional<myDrive::FolderPage> first =
            testsupport::await(myDrive::moreFolderFiles(dir, QString(), 0), "the first page");
        QVERIFY(first);
        // The folder starts with 25 files and a page holds 10. "count" is the total for the
        // folder, not the size of the page, so offset 20 leaves 5 files, from file-21 on.
        QCOMPARE(first->files.size(), std::size_t(10));
        QCOMPARE(first->count, qint64(25));
        std::optional<myDrive::FolderPage> last =
            testsupport::await(myDrive::moreFolderFiles(dir, QString(), 20), "the last page");
        QCOMPARE(names(last->files).first(), QStringLiteral("file-21.png"));
        QCOMPARE(last->files.size(), std::size_t(5));
        std::optional<myDrive::FolderPage> past =
            testsupport::await(myDrive::moreFolderFiles(dir, QString(), 25), "a page past the end");
        // Past the end there is still a page, only without files or count. A failed request, at
        // the end of this test, gives no page at all.
        QVERIFY(past && past->files.empty() && !past->count);
        std::optional<myDrive::FolderPage> found =
            testsupport::await(myDrive::moreFolderFiles(dir, QStringLiteral("file-2"), 0), "a search");
        QCOMPARE(found->count, qint64(7)); // 2, 20 to 25
        _sim->api().answerOnce("POST", QStringLiteral("/api/uploads"), sim::Response::empty(500));
        QVERIFY(!testsupport::await(myDrive::moreFolderFiles(dir, QString(), 0), "a failed page"));
    }

    // Parses bodies directly, without the simulator. -1 stands for an absent value, which must
    // stay distinct from a real 0.
    void readingAPage_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("files");
        QTest::addColumn<qint64>("size");  // -1: absent
        QTest::addColumn<qint64>("count"); // -1: absent
        QTest::newRow("no files") << QByteArray("[]") << 0 << qint64(-1) << qint64(-1);
        // The two totals are independent: a size without a count is kept, and the count stays
        // absent.
        QTest::newRow("size without count") << QByteArray(R"({"files":[{"id":"1","name":"a"}],"dir_info":{"size":12}})")
                                            << 1 << qint64(12) << qint64(-1);
        QTest::newRow("no keys") << QByteArray("{}") << 0 << qint64(-1) << qint64(-1);
    }
    void readingAPage()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, files);
        QFETCH(qint64, size);
        QFETCH(qint64, count);
        const myDrive::FolderPage page = myDrive::readFolderPage(body);
        QCOMPARE(int(page.files.size()), files);
        QCOMPARE(page.size.value_or(-1), size);
        QCOMPARE(page.count.value_or(-1), count);
    }

    void deletingFiles()
    {
        const std::optional<std::vector<FileModel>> left = testsupport::await(
            myDrive::deleteFiles(DirectoryModel::images(), {QStringLiteral("1"), QStringLiteral("3")}), "the delete");
        QVERIFY(left);
        // The call returns the files that remain. With ids 1 and 3 gone, the first one is file-2,
        // and 25 - 2 leaves 23 in the simulator.
        QCOMPARE(names(*left).first(), QStringLiteral("file-2.png"));
        QCOMPARE(drive().files.size(), std::size_t(23));
        // The ids travel as one comma-separated string, not as a JSON array.
        QCOMPARE(_sim->log().entries().back().json()["data"]["selected_ids"].get<std::string>(), std::string("1,3"));
    }
};

QUORVEL_TEST_MAIN(TestDriveUploads)
#include "tst_drive_uploads.moc"
