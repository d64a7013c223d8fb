// The drive picker against the simulator over TLS, and the image and video
// picker with a fake picker and with Qt Multimedia.
#include "app/globals/globals.h"
#include "app/models/sessionModel.h"
#include "app/ui/alertDialog.h"
#include "app/ui/components/floatingButton.h"
#include "app/widgets/uploads/myDriveFilePicker.h"
#include "app/widgets/uploads/myImagePickerPage.h"
#include "base/console.h"
#include "platform/files/fake_media_picker.h"
#include "sim/core/simulator.h"
#include "sim/uploads/drive_files.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_main.h"

#include <QCameraDevice>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QMediaDevices>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

class TestPickers final : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<sim::Simulator> _sim;
    std::unique_ptr<QTemporaryDir> _state;
    QTemporaryDir _files;
    std::unique_ptr<QWidget> _window;
    platform::FakeMediaPicker *_picker = nullptr;

    sim::DriveFiles &drive() { return _sim->state<sim::DriveFiles>(); }

    template <typename Page> Page *show(Page *page)
    {
        _window = std::make_unique<QWidget>();
        _window->resize(1280, 720);
        page->setParent(_window.get());
        page->resize(1280, 720);
        _window->show();
        return page;
    }

    // A drive picker shown at the app's size once its first page arrived.
    MyDriveFilePicker *drivePicker(MyDriveFilePicker::Seams seams = {}, DirectoryModel dir = DirectoryModel::images())
    {
        auto *page = show(new MyDriveFilePicker(dir, nullptr, std::move(seams)));
        if (!QTest::qWaitFor([page] { return !page->busy(); }, 10000))
            return nullptr;
        return page;
    }

    QString file(const QString &name, qint64 size)
    {
        QFile f(_files.filePath(name));
        if (!f.open(QIODevice::WriteOnly) || !f.resize(size))
            return {};
        return f.fileName();
    }

    static QCoro::Task<std::optional<QString>> answer(std::optional<QString> value) { co_return value; }

private Q_SLOTS:
    void init()
    {
        _sim = std::make_unique<sim::Simulator>();
        QVERIFY(_sim->start());
        _state = std::make_unique<QTemporaryDir>();
        QVERIFY(_sim->configureClient(_state->path()));
        Globals::session->sessionId = QStringLiteral("session-ann-1");
        Globals::session->user.username = QStringLiteral("ann");
        auto picker = std::make_unique<platform::FakeMediaPicker>();
        _picker = picker.get();
        platform::setMediaPicker(std::move(picker));
        platform::setVideoControllerFactory(
            [](const QUrl &source) { return std::make_unique<platform::FakeVideoController>(source); });
        platform::FakeVideoController::failInitialize = false;
    }
    void cleanup()
    {
        for (AlertDialog *d : AlertDialog::openDialogs())
            d->dismiss();
        _window.reset();
        platform::setMediaPicker(nullptr);
        platform::setVideoControllerFactory({});
        _sim.reset();
    }

    void theSearchFieldNeedsMoreThanTenFiles_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("search");
        QTest::newRow("10") << 10 << false;
        QTest::newRow("11") << 11 << true;
    }
    void theSearchFieldNeedsMoreThanTenFiles()
    {
        QFETCH(int, count);
        QFETCH(bool, search);
        drive().fill(count);
        MyDriveFilePicker *page = drivePicker();
        QVERIFY(page);
        QCOMPARE(page->dir().count, qint64(count));
        QTRY_COMPARE(page->searchField()->isVisible(), search);
        const QImage painted = _window->grab().toImage();
        QCOMPARE(painted.size(), QSize(1280, 720));
        if (search) {
            // Typing searches from the first page.
            page->searchField()->setText(QStringLiteral("file-1"));
            QTRY_COMPARE(page->files().size(), std::size_t(3)); // 1, 10, 11
        }
    }

    void scrollingLoadsTheNextPages()
    {
        MyDriveFilePicker *page = drivePicker();
        QVERIFY(page);
        QCOMPARE(page->files().size(), std::size_t(10));
        auto *scroll = page->findChild<QScrollArea *>();
        for (std::size_t expected : {std::size_t(20), std::size_t(25)}) {
            QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 0);
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            QTRY_COMPARE(page->files().size(), expected);
        }
        QCOMPARE(page->files().back().name, QStringLiteral("file-25.png"));
        // Past the end "[]" changes nothing.
        testsupport::await(page->_loadMore(QString(), 25), "a page past the end");
        QCOMPARE(page->files().size(), std::size_t(25));
    }

    void tickedFilesAreRemoved()
    {
        MyDriveFilePicker *page = drivePicker();
        QVERIFY(page);
        auto removeButton = [page] {
            for (auto *b : page->findChildren<FloatingButton *>()) {
                if (b->toolTip() == QLatin1String("Remove"))
                    return b;
            }
            return static_cast<FloatingButton *>(nullptr);
        };
        QTRY_VERIFY(!removeButton()->isVisible());
        QTRY_VERIFY(page->findChildren<QCheckBox *>().size() == 10);
        page->findChildren<QCheckBox *>().at(1)->click();
        QCOMPARE(page->selection(), QStringList{QStringLiteral("2")});
        QTRY_VERIFY(removeButton()->isVisible());
        removeButton()->click();
        QTRY_COMPARE(AlertDialog::openDialogs().size(), 1);
        QCOMPARE(AlertDialog::openDialogs().first()->title(), QStringLiteral("Confirm"));
        AlertDialog::openDialogs().first()->button(QStringLiteral("OK"))->click();
        QTRY_COMPARE(drive().files.size(), std::size_t(24));
        QTRY_COMPARE(page->files().front().name, QStringLiteral("file-1.png"));
        QCOMPARE(page->files().at(1).name, QStringLiteral("file-3.png"));
    }

    void addUploadsWhatThePickerHandsBack_data()
    {
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<QString>("handedBack"); // "FILE": a local file; "-": nothing
        QTest::addColumn<int>("uploads");
        QTest::newRow("picture") << "image"
                                 << "FILE" << 1;
        QTest::newRow("picker left without a file") << "image"
                                                    << "-" << 0;
        QTest::newRow("recording") << "audio"
                                   << "FILE" << 1;
        QTest::newRow("recording given as an address") << "audio"
                                                       << "https://127.0.0.1:9/x.mp4" << 0;
        QTest::newRow("other kind") << "document"
                                    << "FILE" << 0;
    }
    void addUploadsWhatThePickerHandsBack()
    {
        QFETCH(QString, contentType);
        QFETCH(QString, handedBack);
        QFETCH(int, uploads);
        const QString local = file(QStringLiteral("new.png"), 100);
        const std::optional<QString> value =
            handedBack == QLatin1String("FILE")
                ? std::optional<QString>(local)
                : (handedBack == QLatin1String("-") ? std::nullopt : std::optional<QString>(handedBack));
        QStringList opened;
        MyDriveFilePicker::Seams seams;
        seams.pickPicture = [&opened, value](QWidget *) {
            opened << QStringLiteral("picture");
            return answer(value);
        };
        seams.record = [&opened, value](QWidget *) {
            opened << QStringLiteral("recorder");
            return answer(value);
        };
        DirectoryModel dir = DirectoryModel::images();
        dir.content_type = contentType;
        MyDriveFilePicker *page = drivePicker(seams, dir);
        QVERIFY(page);
        console::Capture console;
        const int listed = _sim->log().count(sim::servers::api, QStringLiteral("/api/uploads"));
        testsupport::await(page->_showMyDriveUpload(), "the add action");
        QCOMPARE(int(drive().uploads.size()), uploads);
        if (contentType == QLatin1String("document")) {
            QVERIFY(opened.isEmpty());
            QVERIFY(console.lines().contains(QStringLiteral("Not supported.")));
        } else {
            QCOMPARE(opened.size(), 1);
        }
        // A reload follows each upload, and only an upload.
        QCOMPARE(_sim->log().count(sim::servers::api, QStringLiteral("/api/uploads")) - listed, uploads);
        if (uploads)
            QCOMPARE(page->files().size(), std::size_t(10));
    }

    void aTappedFileIsHandedBack()
    {
        FileModel f = FileModel::empty();
        f.id = QStringLiteral("7");
        f.name = QStringLiteral("a.png");
        f.size = 12;
        const Json back = parseJson(MyDriveFilePicker::resultOf(f).toUtf8());
        QCOMPARE(FileModel::fromJson(back).name, f.name);
        QCOMPARE(FileModel::fromJson(back).size, f.size);
    }

    void anExistingPictureNeedsSixteenCharacters_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("preview");
        QTest::newRow("15 characters") << "http://127.1/ab"
                                       << "You have not yet picked an image.";
        QTest::newRow("16 characters") << "http://127.1/abc"
                                       << "existingImage";
    }
    void anExistingPictureNeedsSixteenCharacters()
    {
        QFETCH(QString, address);
        QFETCH(QString, preview);
        QCOMPARE(address.size(), preview == QLatin1String("existingImage") ? 16 : 15);
        auto *page = show(new MyImagePickerPage(QStringLiteral("Image"), false, address));
        QCOMPARE(page->previewText(), preview);
    }

    void picksErrorsAndCancel()
    {
        auto *page = show(new MyImagePickerPage(QStringLiteral("Image upload"), false, QString()));
        QCOMPARE(page->previewText(), QStringLiteral("You have not yet picked an image."));
        _picker->answers = {
            {QStringLiteral("/tmp/one.png"), {}}, {std::nullopt, QStringLiteral("denied")}, {std::nullopt, {}}};
        testsupport::await(page->pickFromGallery(), "a pick");
        QCOMPARE(page->pickedFiles(), QStringList{QStringLiteral("/tmp/one.png")});
        // A failed pick keeps the picked file shown.
        testsupport::await(page->pickFromGallery(), "a failing pick");
        QCOMPARE(page->previewText(), QStringLiteral("pickedImages"));
        // A cancelled pick clears it: the check does nothing and the error shows.
        testsupport::await(page->pickFromGallery(), "a cancelled pick");
        QVERIFY(!page->pickedFiles());
        QCOMPARE(page->previewText(), QStringLiteral("Pick image error: denied"));
        page->confirm();
        QVERIFY(page->isVisible());
    }

    void theCameraDialogReadsNumbers()
    {
        auto *page = show(new MyImagePickerPage(QStringLiteral("Image upload"), false, QString()));
        QVERIFY(!page->pickWithCamera(QStringLiteral("wide"), QString(), QString()));
        QVERIFY(page->pickWithCamera(QString(), QString(), QString()));
        QVERIFY(page->pickWithCamera(QStringLiteral("640.5"), QStringLiteral("480"), QStringLiteral("80")));
        QTRY_COMPARE(_picker->asked, (QStringList{"image camera", "image camera w=640.5 h=480 q=80"}));
    }

    void atMostTwoVideoControllersLive()
    {
        auto *page = show(new MyImagePickerPage(QStringLiteral("Video"), true, QString()));
        QCOMPARE(page->previewText(), QStringLiteral("You have not yet picked a video"));
        for (int i = 0; i < 4; ++i) {
            _picker->answers.push_back({QStringLiteral("/tmp/v%1.webm").arg(i), {}});
            testsupport::await(page->pickVideo(platform::MediaPicker::Source::gallery), "a video pick");
            QVERIFY(platform::FakeVideoController::alive <= 2);
        }
        QCOMPARE(platform::FakeVideoController::alive, 2);
        auto *current = static_cast<platform::FakeVideoController *>(page->videoController());
        QVERIFY(current->playing && current->looping && current->volume == 1.0);
        QCOMPARE(page->previewText(), QStringLiteral("AspectRatioVideo"));
        // Out of view: silent and paused.
        page->hide();
        QVERIFY(!current->playing);
        QCOMPARE(current->volume, 0.0);
        _window.reset();
        QCOMPARE(platform::FakeVideoController::alive, 0);
    }

    void aGeneratedVideoPlaysAndLoops()
    {
        const QString video = _files.filePath(QStringLiteral("generated.webm"));
        QProcess gst;
        gst.start(QStringLiteral("gst-launch-1.0"),
                  {QStringLiteral("-q"), QStringLiteral("videotestsrc"), QStringLiteral("num-buffers=10"),
                   QStringLiteral("!"), QStringLiteral("video/x-raw,width=64,height=48,framerate=20/1"),
                   QStringLiteral("!"), QStringLiteral("vp8enc"), QStringLiteral("!"), QStringLiteral("webmmux"),
                   QStringLiteral("!"), QStringLiteral("filesink"), QStringLiteral("location=") + video});
        if (!gst.waitForFinished(20000) || gst.exitCode() != 0)
            QSKIP("gst-launch-1.0 cannot make a test video here");
        platform::setVideoControllerFactory(platform::createSystemVideoController);
        _picker->answers.push_back({video, {}});
        auto *page = show(new MyImagePickerPage(QStringLiteral("Video"), true, QString()));
        testsupport::await(page->pickVideo(platform::MediaPicker::Source::gallery), "the video pick", 20s);
        QVERIFY(page->videoController());
        QTRY_VERIFY_WITH_TIMEOUT(page->videoController()->isPlaying(), 10000);
        // Half a second of video, started over at least once.
        QTRY_VERIFY_WITH_TIMEOUT(page->videoController()->loops() >= 1, 15000);
    }

    void noCameraIsAPickError()
    {
        if (!QMediaDevices::videoInputs().isEmpty())
            QSKIP("this machine has a camera");
        platform::setMediaPicker(platform::createSystemMediaPicker());
        auto *page = show(new MyImagePickerPage(QStringLiteral("Image upload"), false, QString()));
        QVERIFY(page->pickWithCamera(QString(), QString(), QString()));
        QTRY_VERIFY_WITH_TIMEOUT(page->previewText().startsWith(QStringLiteral("Pick image error: ")), 15000);
    }
};

QUORVEL_TEST_MAIN(TestPickers)
#include "tst_pickers.moc"
