// The drive picker against the simulator over TLS, and the image and video
// picker with a fake picker and with Qt Multimedia.
#include "app/globals/globals.h"
#include "app/models/sessionModel.h"
#include "app/ui/alertDialog.h"
#include "app/ui/components/floatingButton.h"
#include "app/ui/pageResult.h"
#include "app/widgets/uploads/myDriveFilePicker.h"
#include "app/widgets/uploads/myImagePickerPage.h"
#include "app/zeph_kit_core/components/loader/busy_cover.h"
#include "app/zeph_kit_core/helper/focus_look.h"
#include "app/zeph_kit_core/helper/navigation_service.h"
#include "app/zeph_kit_core/screens/empty_screens/empty_line.h"
#include "base/async.h"
#include "base/console.h"
#include "platform/files/fake_media_picker.h"
#include "platform/files/qt_media_picker.h"
#include "sim/core/simulator.h"
#include "sim/uploads/drive_files.h"
#include "sim/uploads/upload_images.h"
#include "tests/kit1/kit_test_util.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_main.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCameraDevice>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMediaDevices>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace std::chrono_literals;

namespace {

// The simulator answers over TLS in the same process; a loaded or traced
// machine can take seconds for a request and its page.
constexpr int kAnswer = 30000;
// GStreamer and Qt Multimedia start slowly there too: the first start of a
// player or of gst-launch can take tens of seconds.
constexpr int kMediaStart = 60000;

} // namespace

// Runs the two picker pages in real windows, with a simulated server behind the drive picker and
// scripted picks behind the image and video picker. init() gives each case a new simulator,
// session and fake picker, and cleanup() takes them down, so a case can change the server's state
// freely. A typical case prepares that state, shows a page, acts through its widgets or methods,
// and then compares the page with the server's records, the request log or the painted pixels.
// Requests and layout finish on later event loop turns, so deadline waits stand between an action
// and the checks that depend on it.
class TestPickers final : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<sim::Simulator> _sim;
    // The client's configuration directory. It is a member because the client is pointed at its
    // path and the directory must last for the whole case; init() replaces it.
    std::unique_ptr<QTemporaryDir> _state;
    // One directory for the whole run, so files made here stay until the test object goes, and
    // rows that use the same name write over the same file.
    QTemporaryDir _files;
    // Owns the page on show through Qt's parent link: resetting it deletes the page as well.
    std::unique_ptr<QWidget> _window;
    // Borrowed. init() hands the ownership to the platform layer, so this pointer must not be used
    // once another picker is installed.
    platform::FakeMediaPicker *_picker = nullptr;

    // A reference into the current simulator, so it must not be kept across cases. What is changed
    // here before a page opens shapes the first list that page receives.
    sim::DriveFiles &drive() { return _sim->state<sim::DriveFiles>(); }

    // Shows a page in a new window of the app's size and passes it back. The window takes
    // ownership, and a window left from an earlier call is destroyed along with its page. The
    // parent is set before the window is shown, since a child added to a visible window would stay
    // hidden until shown itself.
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
        // QVERIFY cannot be used here, as it returns without a value and would leave only this
        // helper. A timeout therefore comes back as null, and the calling case must check for it
        // before using the page.
        if (!QTest::qWaitFor([page] { return !page->busy(); }, kAnswer))
            return nullptr;
        return page;
    }

    // Makes a file of the given size without writing content and returns its path, or an empty
    // string when it cannot be opened or resized. The file is closed when the function returns,
    // before a case hands the path on.
    QString file(const QString &name, qint64 size)
    {
        QFile f(_files.filePath(name));
        if (!f.open(QIODevice::WriteOnly) || !f.resize(size))
            return {};
        return f.fileName();
    }

    // A task with its result ready, in the form the picker's seams return. The value is taken by
    // copy: it then lives in the coroutine's own frame and does not depend on the lambda that made
    // the call.
    static QCoro::Task<std::optional<QString>> answer(std::optional<QString> value) { co_return value; }

private Q_SLOTS:
    // The order matters: the client can be configured only for a started simulator. A check that
    // fails here keeps the case itself from running.
    void init()
    {
        _sim = std::make_unique<sim::Simulator>();
        QVERIFY(_sim->start());
        _state = std::make_unique<QTemporaryDir>();
        QVERIFY(_sim->configureClient(_state->path()));
        // The session is global and outlives a case, so its user is set again each time.
        Globals::session->sessionId = QStringLiteral("session-ann-1");
        Globals::session->user.username = QStringLiteral("ann");
        auto picker = std::make_unique<platform::FakeMediaPicker>();
        // Taken before the move, which leaves the unique_ptr empty.
        _picker = picker.get();
        platform::setMediaPicker(std::move(picker));
        // Videos get a controller that needs no media backend. The case that plays a generated
        // file installs the real factory over this one.
        platform::setVideoControllerFactory(
            [](const QUrl &source) { return std::make_unique<platform::FakeVideoController>(source); });
        // A static flag, so a value set in one case would carry over into the next.
        platform::FakeVideoController::failInitialize = false;
    }
    void cleanup()
    {
        // A failed check returns from its case at once and can leave a dialog open. Dialogs go
        // first, then the page, and the picker, the factory and the simulator last, so that the
        // page is gone before the things it uses.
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
        // The two rows stand on either side of the limit. What counts is the folder's total, not
        // the files loaded so far: a page brings ten, so with eleven files the field must show
        // although one of them is not listed yet.
        QTest::newRow("10") << 10 << false;
        QTest::newRow("11") << 11 << true;
    }
    void theSearchFieldNeedsMoreThanTenFiles()
    {
        QFETCH(int, count);
        QFETCH(bool, search);
        drive().fill(count);
        MyDriveFilePicker *page = drivePicker();
        QVERIFY2(page, "the drive picker's first page does not arrive");
        QCOMPARE(page->dir().count, qint64(count));
        QTRY_COMPARE_WITH_TIMEOUT(page->searchField()->isVisible(), search, kAnswer);
        const QImage painted = _window->grab().toImage();
        QCOMPARE(painted.size(), QSize(1280, 720));
        if (search) {
            // Typing searches from the first page.
            page->searchField()->setText(QStringLiteral("file-1"));
            // The match is by part of the name. The first ten files hold just two such names,
            // file-1 and file-10, so a third result shows that the search reaches the server and
            // does not merely filter the loaded list.
            QTRY_COMPARE_WITH_TIMEOUT(page->files().size(), std::size_t(3), kAnswer); // 1, 10, 11
        }
    }

    // An empty folder, and a search in it that finds nothing, say so in a
    // painted line; files put it away.
    void emptyFolderAndFruitlessSearchSaySo()
    {
        drive().fill(0);
        MyDriveFilePicker *page = drivePicker();
        QVERIFY2(page, "the drive picker's first page does not arrive");
        QTRY_VERIFY_WITH_TIMEOUT(page->emptyLine()->isVisibleTo(page), kAnswer);
        QCOMPARE(page->emptyLine()->text(), QStringLiteral("No files"));
        // A visible widget can still be covered or blank, so the pixels it contributes to the
        // window are counted too.
        QVERIFY(kittest::countPaintedBy(_window.get(), page->emptyLine(), QStringLiteral("drive_empty")) > 100);

        drive().fill(11);
        // Nothing tells the page that the folder has changed, so the case asks for the list
        // itself: no search text, starting at file 0.
        testsupport::await(page->_loadMore(QString(), 0), "the filled folder", std::chrono::milliseconds(kAnswer));
        QTRY_VERIFY_WITH_TIMEOUT(!page->emptyLine()->isVisibleTo(page), kAnswer);
        QTRY_VERIFY_WITH_TIMEOUT(page->searchField()->isVisible(), kAnswer);
        page->searchField()->setText(QStringLiteral("nothing-like-it"));
        // Both conditions share one wait, because the list and the line need not change on the
        // same turn. The text is compared after that, since the same line serves the empty folder
        // and the fruitless search with different words.
        QTRY_VERIFY_WITH_TIMEOUT(page->files().empty() && page->emptyLine()->isVisibleTo(page), kAnswer);
        QCOMPARE(page->emptyLine()->text(), QStringLiteral("No results"));
        QVERIFY(kittest::countPaintedBy(_window.get(), page->emptyLine(), QStringLiteral("drive_no_result")) > 100);
    }

    void scrollingLoadsTheNextPages()
    {
        // The folder is left as the simulator fills it, with 25 files. They arrive as ten, ten and
        // five, so the list grows from 10 to 20 and then to 25.
        MyDriveFilePicker *page = drivePicker();
        QVERIFY2(page, "the drive picker's first page does not arrive");
        QCOMPARE(page->files().size(), std::size_t(10));
        QScrollBar *bar = page->findChild<QScrollArea *>()->verticalScrollBar();
        for (std::size_t expected : {std::size_t(20), std::size_t(25)}) {
            // The cards of the page that came are laid out on later turns:
            // until then the bar still ends where the list ended before, and
            // moving to that end would be no move.
            QTRY_VERIFY2_WITH_TIMEOUT(bar->maximum() > bar->value(), "the list does not grow", kAnswer);
            // Reaching the end of the bar is what asks for the next page; no load is called
            // directly here.
            bar->setValue(bar->maximum());
            QTRY_COMPARE_WITH_TIMEOUT(page->files().size(), expected, kAnswer);
        }
        QCOMPARE(page->files().back().name, QStringLiteral("file-25.png"));
        // Past the end "[]" changes nothing.
        testsupport::await(page->_loadMore(QString(), 25), "a page past the end", std::chrono::milliseconds(kAnswer));
        QCOMPARE(page->files().size(), std::size_t(25));
    }

    // A tick rebuilds the list: each file keeps its card and its picture, so
    // no thumbnail is fetched again; the next page adds cards of its own.
    void cardsAndPicturesOutliveARebuild()
    {
        // Gives each file a picture address on the uploads server and puts a picture behind it.
        // This must happen before the page opens, because the addresses travel with the file list.
        for (sim::DriveFiles::File &f : drive().files) {
            f.url = _sim->uploads().url() + QStringLiteral("/images/") + f.name;
            _sim->state<sim::UploadImages>().pictures.insert(f.name, sim::UploadImages::samplePng());
        }
        MyDriveFilePicker *page = drivePicker();
        QVERIFY2(page, "the drive picker's first page does not arrive");
        // Nothing is uploaded in this case, so the requests logged for the uploads server are the
        // thumbnail fetches.
        auto pictures = [this] { return _sim->log().count(sim::servers::uploads); };
        // Hidden labels are left out, since findChildren() returns them too. The result keeps the
        // order of the cards, which the later comparison relies on.
        auto thumbnails = [page] {
            QList<QLabel *> shown;
            for (QLabel *l : page->findChildren<QLabel *>(QStringLiteral("thumbnail"))) {
                if (l->isVisible())
                    shown << l;
            }
            return shown;
        };
        // True once ten thumbnails are visible and each holds a picture. The labels alone would
        // not do, as they can exist before their pictures arrive.
        const auto painted = [&] {
            const QList<QLabel *> shown = thumbnails();
            return shown.size() == 10 &&
                   std::all_of(shown.cbegin(), shown.cend(), [](const QLabel *l) { return !l->pixmap().isNull(); });
        };
        QVERIFY2(QTest::qWaitFor(painted, kAnswer), "the ten thumbnails are not all shown");
        // Time for late requests to reach the log before the count is taken; one still under way
        // would otherwise look like a second fetch after the ticks.
        testsupport::expectQuietFor(600ms);
        const int fetched = pictures();
        const QList<QLabel *> before = thumbnails();
        // Ticks the first file, ticks the fourth, then unticks the first, which leaves id 4
        // selected after three rebuilds. The boxes are looked up anew in each round, so no pointer
        // is carried over a rebuild.
        for (int i : {0, 3, 0}) {
            QCheckBox *tick = page->findChildren<QCheckBox *>(QStringLiteral("select")).at(i);
            tick->click();
            QTest::qWait(50);
        }
        QCOMPARE(page->selection(), QStringList{QStringLiteral("4")});
        testsupport::expectQuietFor(800ms);
        QCOMPARE(pictures(), fetched);
        // Compares the label pointers, not just their number: the same widgets must still stand in
        // the same order.
        QCOMPARE(thumbnails(), before);
        QVERIFY(page->findChildren<QCheckBox *>(QStringLiteral("select")).at(3)->isChecked());
        QVERIFY(!page->findChildren<QCheckBox *>(QStringLiteral("select")).at(0)->isChecked());
    }

    void tickedFilesAreRemoved()
    {
        MyDriveFilePicker *page = drivePicker();
        QVERIFY2(page, "the drive picker's first page does not arrive");
        // Finds the button by its tooltip, anew at each use. The cast in the last return gives
        // both returns the same type, which a lambda with a deduced return type requires.
        auto removeButton = [page] {
            for (auto *b : page->findChildren<FloatingButton *>()) {
                if (b->toolTip() == QLatin1String("Remove"))
                    return b;
            }
            return static_cast<FloatingButton *>(nullptr);
        };
        QTRY_VERIFY_WITH_TIMEOUT(!removeButton()->isVisible(), kAnswer);
        // The first page having arrived does not mean its cards are built, so the ten boxes are
        // awaited before one is picked by index. Index 1 is the second file, with id 2.
        QTRY_VERIFY_WITH_TIMEOUT(page->findChildren<QCheckBox *>().size() == 10, kAnswer);
        page->findChildren<QCheckBox *>().at(1)->click();
        QCOMPARE(page->selection(), QStringList{QStringLiteral("2")});
        QTRY_VERIFY_WITH_TIMEOUT(removeButton()->isVisible(), kAnswer);
        // The click only opens the confirmation. The server's list must go from 25 files to 24
        // after OK is pressed.
        removeButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(AlertDialog::openDialogs().size(), 1, kAnswer);
        QCOMPARE(AlertDialog::openDialogs().first()->title(), QStringLiteral("Confirm"));
        AlertDialog::openDialogs().first()->button(QStringLiteral("OK"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(drive().files.size(), std::size_t(24), kAnswer);
        // The list the page loads again after the removal: the old one begins
        // with file-1 as well.
        const auto listsTheRemoved = [page] {
            return std::any_of(page->files().cbegin(), page->files().cend(),
                               [](const FileModel &f) { return f.name == QLatin1String("file-2.png"); });
        };
        QTRY_VERIFY2_WITH_TIMEOUT(!listsTheRemoved(), "the list still holds the removed file", kAnswer);
        // Guards the two reads below, which need at least two files in the list.
        QVERIFY(page->files().size() >= 2);
        QCOMPARE(page->files().front().name, QStringLiteral("file-1.png"));
        QCOMPARE(page->files().at(1).name, QStringLiteral("file-3.png"));
    }

    void addUploadsWhatThePickerHandsBack_data()
    {
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<QString>("handedBack"); // "FILE": a local file; "-": nothing
        QTest::addColumn<int>("uploads");
        // The rows hold markers in place of paths, because the local file is made when the row
        // runs. Two things decide whether an upload follows: the folder's kind must be image or
        // audio, and what comes back must be a local file. An address from the recorder is
        // therefore not uploaded.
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
        // Notes which seam was asked, so that a row with no upload can still tell a picker left
        // empty-handed from one that was not opened.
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
        QVERIFY2(page, "the drive picker's first page does not arrive");
        // Captured from here on, so that output from the first load is not mistaken for that of
        // the add action.
        console::Capture console;
        // The first load has already asked for this path, so later checks use the difference. If
        // the log stood at 1 and an upload caused one reload, it stands at 2 and the difference is
        // 1, equal to the number of uploads.
        const int listed = _sim->log().count(sim::servers::api, QStringLiteral("/api/uploads"));
        testsupport::await(page->_showMyDriveUpload(), "the add action", std::chrono::milliseconds(kAnswer));
        QCOMPARE(int(drive().uploads.size()), uploads);
        // A kind that is not supported is turned down before a picker opens, with a line on the
        // console. The other kinds open exactly one, whatever it hands back.
        if (contentType == QLatin1String("document")) {
            QVERIFY(opened.isEmpty());
            QVERIFY(console.lines().contains(QStringLiteral("Not supported.")));
        } else {
            QCOMPARE(opened.size(), 1);
        }
        // A reload follows each upload, and only an upload.
        QCOMPARE(_sim->log().count(sim::servers::api, QStringLiteral("/api/uploads")) - listed, uploads);
        // The reload starts the list over from its first page. Twenty files here would mean that
        // the new page had been added to the old one.
        if (uploads)
            QCOMPARE(page->files().size(), std::size_t(10));
    }

    // A slow upload: "Add" shows the kit's busy dots, painted over it, and
    // takes no second press until the list is reloaded.
    void aSlowUploadShowsOnAdd()
    {
        const QString local = file(QStringLiteral("slow.png"), 100);
        MyDriveFilePicker::Seams seams;
        seams.pickPicture = [local](QWidget *) { return answer(local); };
        MyDriveFilePicker *page = drivePicker(seams);
        QVERIFY2(page, "the drive picker's first page does not arrive");
        // Holds back a single answer for 900 ms, which leaves time to see the busy state. It must
        // be in place before the upload starts.
        _sim->uploads().answerOnce("POST", QStringLiteral("/uploadmydrive"),
                                   sim::Response::json({{"statusCode", 200}}).after(std::chrono::milliseconds(900)));
        QWidget *add = page->addButton();
        // Detached, not awaited: waiting for the action to end would also wait until the dots are
        // gone, and there would be nothing left to check.
        detach(page->_showMyDriveUpload(), QStringLiteral("the add action"));
        QTRY_VERIFY2_WITH_TIMEOUT(ZKBusyCover::of(add) && ZKBusyCover::of(add)->isVisible(), "no busy dots on Add",
                                  kAnswer);
        QVERIFY(!add->isEnabled());
        QVERIFY2(kittest::countPaintedBy(_window.get(), ZKBusyCover::of(add), QStringLiteral("drive_upload_busy")) >
                     200,
                 "the busy cover is not painted");
        // The cover is removed, not just hidden, so of() has to return null again.
        QTRY_VERIFY_WITH_TIMEOUT(!ZKBusyCover::of(add) && add->isEnabled(), kAnswer);
    }

    // Both pickers are pushed pages: each has a visible back arrow in its
    // app bar, which closes the page and hands its opener nothing.
    void aVisibleBackLeavesThePicker_data()
    {
        QTest::addColumn<bool>("drive");
        QTest::newRow("drive picker") << true;
        QTest::newRow("image picker") << false;
    }
    void aVisibleBackLeavesThePicker()
    {
        QFETCH(bool, drive);
        // These pages are opened through the navigator and not with show(), because their result
        // is delivered to whoever opened them.
        auto navigator = std::make_unique<ZKNavigator>(new QWidget());
        navigator->resize(1280, 720);
        NavigationService::instance().bind(navigator.get());
        navigator->show();
        // The cast is needed because the two page types are unrelated pointers to the conditional
        // operator; QWidget is their common base.
        QWidget *page = drive ? static_cast<QWidget *>(new MyDriveFilePicker(DirectoryModel::images()))
                              : new MyImagePickerPage(QStringLiteral("Image"), false, QString());
        // Turns null when the page is deleted, which is how the case sees that closing also
        // destroys it.
        QPointer<QWidget> watched(page);
        // The outer optional tells whether the page has closed, the inner one what it handed back.
        // An outer value holding an empty inner one thus means closed with nothing. It is shared
        // because the coroutine may still hold it after a failed check has ended the case.
        auto result = std::make_shared<std::optional<std::optional<QString>>>();
        // The lambda captures nothing and takes its data as parameters. Parameters are copied into
        // the coroutine's frame, while captures would die with the temporary lambda at the end of
        // this statement.
        detach(
            [](QWidget *opened, std::shared_ptr<std::optional<std::optional<QString>>> out) -> QCoro::Task<void> {
                *out = co_await pageResult::open(opened);
            }(page, result),
            QStringLiteral("open the picker"));
        QTRY_VERIFY(watched && watched->isVisible());
        auto *back = watched->findChild<QAbstractButton *>(QStringLiteral("back"));
        QVERIFY(back);
        QTRY_VERIFY(back->isVisible());
        QCOMPARE(back->toolTip(), QStringLiteral("Back"));
        QVERIFY(back->mapTo(navigator.get(), QPoint(0, 0)).y() < 100); // in the app bar
        QCOMPARE(navigator->grab().toImage().size(), QSize(1280, 720));
        QTest::mouseClick(back, Qt::LeftButton);
        QTRY_VERIFY(result->has_value());
        QCOMPARE(**result, std::optional<QString>());
        // The result can arrive before the page is deleted, so the deletion has its own wait.
        QTRY_VERIFY(!watched);
        // The navigator is local and is destroyed on return, so the global service must let go of
        // it first.
        NavigationService::instance().bind(nullptr);
    }

    // By keys alone: the files are one Tab stop after the search field;
    // the arrows move the current file (painted with the focus look), Space
    // ticks it and Enter hands it back. Every control is named.
    void filesByKeys()
    {
        ZKFocusLook::install();
        auto navigator = std::make_unique<ZKNavigator>(new QWidget());
        navigator->resize(1280, 720);
        NavigationService::instance().bind(navigator.get());
        navigator->show();
        navigator->activateWindow();
        // Keyboard focus belongs to the active window; without this wait the focus checks below
        // could find no focus widget.
        QVERIFY(QTest::qWaitForWindowActive(navigator.get()));
        auto *page = new MyDriveFilePicker(DirectoryModel::images());
        QPointer<MyDriveFilePicker> watched(page);
        auto result = std::make_shared<std::optional<std::optional<QString>>>();
        detach(
            [](QWidget *opened, std::shared_ptr<std::optional<std::optional<QString>>> out) -> QCoro::Task<void> {
                *out = co_await pageResult::open(opened);
            }(page, result),
            QStringLiteral("open the picker"));
        QTRY_VERIFY_WITH_TIMEOUT(watched && !watched->busy() && watched->files().size() >= 3, kAnswer);
        QTRY_VERIFY(watched->findChildren<QCheckBox *>(QStringLiteral("select")).size() >= 3);
        QStringList nameless = kittest::namelessControls(page);
        QVERIFY2(nameless.isEmpty(), qPrintable(nameless.join(QLatin1Char('\n'))));

        auto *back = page->findChild<QAbstractButton *>(QStringLiteral("back"));
        QVERIFY(back);
        back->setFocus(Qt::TabFocusReason);
        QStringList stops;
        // Three Tabs from the back arrow must give search, files and add. However many files are
        // listed, they take up one stop, so the third Tab has already left them.
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            stops << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(stops, (QStringList{"driveSearch", "driveFiles", "add"}));
        QWidget *files = page->findChild<QWidget *>(QStringLiteral("driveFiles"));
        // One step back from the add button returns to the list, which must hold the focus before
        // the arrow keys are tried.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), files);
        const QList<QCheckBox *> ticks = page->findChildren<QCheckBox *>(QStringLiteral("select"));
        QWidget *third = ticks.at(2)->parentWidget();
        // The card's area in window coordinates, widened by 4 pixels on each side: the corner
        // moves by -4 and the size grows by 8. A frame drawn just around the card is then counted
        // as well.
        const QRect thirdArea(third->mapTo(navigator.get(), QPoint(-4, -4)), third->size() + QSize(8, 8));
        // Taken with the list already focused, so what differs later comes from moving the current
        // file and not from the focus arriving.
        const QImage before = navigator->grab().toImage();
        // The first file is current at the start, so three Downs lead to index 3 and the Up
        // returns to index 2, the third file. Going past it and back tries both directions.
        QTest::keyClick(files, Qt::Key_Down);
        QTest::keyClick(files, Qt::Key_Down);
        QTest::keyClick(files, Qt::Key_Down);
        QTest::keyClick(files, Qt::Key_Up);
        QCoreApplication::processEvents();
        const QImage after = navigator->grab().toImage();
        QVERIFY2(kittest::countDiffering(before, after, thirdArea, 16) > 40, "no focus look on the third file");
        // Focus stays on the list while the current file moves, so the list's own accessible name
        // has to follow that file for a screen reader to announce it.
        QCOMPARE(QAccessible::queryAccessibleInterface(files)->text(QAccessible::Name), page->files().at(2).name);

        QTest::keyClick(files, Qt::Key_Space);
        QCOMPARE(page->selection(), QStringList{page->files().at(2).id});
        QTRY_VERIFY(page->findChildren<QCheckBox *>(QStringLiteral("select")).at(2)->isChecked());
        QCOMPARE(QAccessible::queryAccessibleInterface(files)->text(QAccessible::Name),
                 page->files().at(2).name + QStringLiteral(", selected"));
        // Worked out before Enter is pressed, because the page closes then and its file list may
        // be gone by the time the result is compared.
        const QString chosen = MyDriveFilePicker::resultOf(page->files().at(2));
        QTest::keyClick(files, Qt::Key_Return);
        QTRY_VERIFY(result->has_value());
        QCOMPARE(**result, std::optional<QString>(chosen));
        NavigationService::instance().bind(nullptr);
    }

    void aTappedFileIsHandedBack()
    {
        FileModel f = FileModel::empty();
        f.id = QStringLiteral("7");
        f.name = QStringLiteral("a.png");
        f.size = 12;
        // The result is JSON text. Reading it back through FileModel shows that the opener can
        // rebuild the file from the string alone.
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
        // Checks the row itself, so that an edited address of the wrong length fails here and not
        // as a puzzling preview.
        QCOMPARE(address.size(), preview == QLatin1String("existingImage") ? 16 : 15);
        auto *page = show(new MyImagePickerPage(QStringLiteral("Image"), false, address));
        // Compared without a wait: the choice of preview depends on the address, not on whether a
        // picture arrives from it.
        QCOMPARE(page->previewText(), preview);
    }

    // The account's picture stays in the picker after a pick the user
    // cancelled, without being fetched again.
    void theExistingPictureOutlivesACancelledPick()
    {
        const QString address = _sim->uploads().url() + QStringLiteral("/images/avatar.png");
        auto *page = show(new MyImagePickerPage(QStringLiteral("Image"), false, address));
        // Looked up at each use, so that the checks after the pick see the label the page shows
        // then.
        auto box = [page] { return page->findChild<QLabel *>(QStringLiteral("existingImage")); };
        QTRY_VERIFY_WITH_TIMEOUT(box() && !box()->pixmap().isNull(), kAnswer);
        testsupport::expectQuietFor(600ms);
        const int fetched = _sim->log().count(sim::servers::uploads, QStringLiteral("/images/avatar.png"));
        // Neither a file nor an error: this is how the fake picker reports that the user
        // cancelled.
        _picker->answers = {{std::nullopt, {}}};
        testsupport::await(page->pickFromGallery(), "a cancelled pick");
        QCOMPARE(page->previewText(), QStringLiteral("existingImage"));
        QVERIFY(box()->isVisible());
        QVERIFY(!box()->pixmap().isNull());
        testsupport::expectQuietFor(300ms);
        QCOMPARE(_sim->log().count(sim::servers::uploads, QStringLiteral("/images/avatar.png")), fetched);
    }

    void picksErrorsAndCancel()
    {
        auto *page = show(new MyImagePickerPage(QStringLiteral("Image upload"), false, QString()));
        QCOMPARE(page->previewText(), QStringLiteral("You have not yet picked an image."));
        // The answers are used up in order, one for each pick: a file, an error, then a cancel.
        // The order is part of the test, since the message shown at the end comes from the second
        // pick.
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
        // The error was kept while the picked file hid it, and it appears once the cancel has
        // cleared that file.
        QCOMPARE(page->previewText(), QStringLiteral("Pick image error: denied"));
        page->confirm();
        QVERIFY(page->isVisible());
    }

    void theCameraDialogReadsNumbers()
    {
        auto *page = show(new MyImagePickerPage(QStringLiteral("Image upload"), false, QString()));
        // Text that is not a number is refused with false, and the picker is not asked: the list
        // below holds two requests for three calls.
        QVERIFY(!page->pickWithCamera(QStringLiteral("wide"), QString(), QString()));
        // Empty fields are valid and mean no limits, so the request carries no w, h or q.
        QVERIFY(page->pickWithCamera(QString(), QString(), QString()));
        QVERIFY(page->pickWithCamera(QStringLiteral("640.5"), QStringLiteral("480"), QStringLiteral("80")));
        // Waited for, since the call returns before the picker's request has to be recorded.
        QTRY_COMPARE_WITH_TIMEOUT(_picker->asked, (QStringList{"image camera", "image camera w=640.5 h=480 q=80"}),
                                  kAnswer);
    }

    void atMostTwoVideoControllersLive()
    {
        auto *page = show(new MyImagePickerPage(QStringLiteral("Video"), true, QString()));
        QCOMPARE(page->previewText(), QStringLiteral("You have not yet picked a video"));
        for (int i = 0; i < 4; ++i) {
            // The paths need not exist, as the fake controller stands in for a player.
            _picker->answers.push_back({QStringLiteral("/tmp/v%1.webm").arg(i), {}});
            testsupport::await(page->pickVideo(platform::MediaPicker::Source::gallery), "a video pick");
            // Checked after each pick and not just at the end, so that a short-lived third
            // controller that survives a pick is noticed. The final count of 2 then shows that the
            // previous one is still held beside the current one.
            QVERIFY(platform::FakeVideoController::alive <= 2);
        }
        QCOMPARE(platform::FakeVideoController::alive, 2);
        // The cast holds because init() installed the factory that makes fake controllers.
        auto *current = static_cast<platform::FakeVideoController *>(page->videoController());
        QVERIFY(current->playing && current->looping && current->volume == 1.0);
        QCOMPARE(page->previewText(), QStringLiteral("AspectRatioVideo"));
        // Out of view: silent and paused.
        page->hide();
        QVERIFY(!current->playing);
        QCOMPARE(current->volume, 0.0);
        // Deletes the page, which must release both controllers. The pointer to the current one is
        // not to be used after this.
        _window.reset();
        QCOMPARE(platform::FakeVideoController::alive, 0);
    }

    void aGeneratedVideoPlaysAndLoops()
    {
        const QString video = _files.filePath(QStringLiteral("generated.webm"));
        QProcess gst;
        // Ten frames at 20 per second make a clip of half a second, short enough to start over
        // soon.
        gst.start(QStringLiteral("gst-launch-1.0"),
                  {QStringLiteral("-q"), QStringLiteral("videotestsrc"), QStringLiteral("num-buffers=10"),
                   QStringLiteral("!"), QStringLiteral("video/x-raw,width=64,height=48,framerate=20/1"),
                   QStringLiteral("!"), QStringLiteral("vp8enc"), QStringLiteral("!"), QStringLiteral("webmmux"),
                   QStringLiteral("!"), QStringLiteral("filesink"), QStringLiteral("location=") + video});
        // A missing program also counts as not finished, so a machine without the tool or one of
        // its plugins skips the case instead of failing it.
        if (!gst.waitForFinished(kMediaStart) || gst.exitCode() != 0)
            QSKIP("gst-launch-1.0 cannot make a test video here");
        // Must come before the pick, which is when the page asks the factory for a controller.
        platform::setVideoControllerFactory(platform::createQtVideoController);
        _picker->answers.push_back({video, {}});
        auto *page = show(new MyImagePickerPage(QStringLiteral("Video"), true, QString()));
        testsupport::await(page->pickVideo(platform::MediaPicker::Source::gallery), "the video pick",
                           std::chrono::milliseconds(kMediaStart));
        QVERIFY(page->videoController());
        QTRY_VERIFY2_WITH_TIMEOUT(page->videoController()->isPlaying(), "the picked video does not play", kMediaStart);
        // Half a second of video, started over at least once.
        QTRY_VERIFY2_WITH_TIMEOUT(page->videoController()->loops() >= 1, "the picked video does not start over",
                                  kMediaStart);
    }

    void noCameraIsAPickError()
    {
        // The case needs a machine without a camera; with one, the pick could open it and wait for
        // a person.
        if (!QMediaDevices::videoInputs().isEmpty())
            QSKIP("this machine has a camera");
        // Takes the place of the fake picker, so _picker is not to be used from here on.
        platform::setMediaPicker(platform::createQtMediaPicker());
        auto *page = show(new MyImagePickerPage(QStringLiteral("Image upload"), false, QString()));
        // True says only that the fields were accepted. The missing camera is reported later,
        // through the page's preview text.
        QVERIFY(page->pickWithCamera(QString(), QString(), QString()));
        QTRY_VERIFY2_WITH_TIMEOUT(page->previewText().startsWith(QStringLiteral("Pick image error: ")),
                                  qPrintable(page->previewText()), kMediaStart);
    }
};

QUORVEL_TEST_MAIN(TestPickers)
#include "tst_pickers.moc"
