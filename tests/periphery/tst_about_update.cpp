// The about page's update check and installer download, against the
// simulated web site over TLS, with a launcher that only records.
#include "app/services/selfUpdate.h"
#include "app/ui/alertDialog.h"
#include "app/widgets/about/aboutPage.h"
#include "app/zeph_kit_core/helper/focus_look.h"
#include "base/console.h"
#include "platform/installer/fake_installer_launcher.h"
#include "sim/core/simulator.h"
#include "sim/web/web_site.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_main.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// Site-relative paths. Each serves both as part of an address or route and as the key under which
// the request log is counted, so one constant keeps the two in step.
const QString installerPath = QStringLiteral("/downloads/quorvel_installer");
const QString checkPath = QStringLiteral("/downloads/check_updates.json");

// Gives the SHA-256 as 64 lower-case hex digits; tests that want the other case call toUpper() on
// the result.
QString hexDigest(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

} // namespace

// Drives a real AboutPage in a shown window against a simulated web site. A test first sets what
// the site answers, then awaits the page's check or download, and then reads the outcome from what
// the page leaves behind: the open dialogs, the site's request log, the launches recorded by the
// fake launcher, and the update folders under a temporary directory of its own. init() builds this
// set-up afresh for each test and data row, and cleanup() takes it down, so nothing set on the
// site carries over.
class TestAboutUpdate final : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<sim::Simulator> _sim;
    std::unique_ptr<QTemporaryDir> _state;
    std::unique_ptr<QTemporaryDir> _tmp;
    // Not owned: init() hands the launcher to the platform layer and keeps this pointer for
    // reading the record. cleanup() replaces that launcher, so the pointer must not be used
    // between cleanup() and the next init().
    platform::FakeInstallerLauncher *_launcher = nullptr;
    std::unique_ptr<QWidget> _window;
    // The window owns the page as its child. The QPointer turns null when cleanup() deletes the
    // window, so it cannot dangle.
    QPointer<AboutPage> _page;

    sim::WebSite &site() { return _sim->state<sim::WebSite>(); }
    // Counts requests for this exact path only. A result of 0 shows that a refusal came before
    // anything was sent for that path.
    int requests(const QString &path) { return _sim->log().count(sim::servers::web, path); }

    // Replaces the site's whole update document. A null QString becomes a JSON null, while an
    // empty but non-null string would stay a string, so a caller that wants a missing field must
    // pass QString().
    void useUpdates(const QString &latest, const QString &url, const QString &sha)
    {
        Json d = Json::object();
        d["latest_version"] = ss(latest);
        d["release_notes"] = nullptr;
        // Both branches are wrapped in Json because the conditional operator needs one common
        // type.
        d["download_url"] = url.isNull() ? Json(nullptr) : Json(ss(url));
        d["sha256"] = sha.isNull() ? Json(nullptr) : Json(ss(sha));
        site().updates = d;
    }
    QString installerUrl() { return _sim->web().url() + installerPath; }

    // The one open dialog's title and text; closes it.
    QPair<QString, QString> takeDialog()
    {
        const QList<AlertDialog *> open = AlertDialog::openDialogs();
        // Any count but one comes back as the title, for instance "0 dialogs", so the caller's
        // comparison fails and its message says how many were open.
        if (open.size() != 1)
            return {QStringLiteral("%1 dialogs").arg(open.size()), {}};
        AlertDialog *dialog = open.first();
        QString text;
        // Content that is not a label leaves the text empty rather than failing here.
        if (auto *label = qobject_cast<QLabel *>(dialog->content()))
            text = label->text();
        // The title, like the text, is read before the click, because the click closes the dialog
        // and the pointer should not be used after that.
        const QString title = dialog->title();
        dialog->button(QStringLiteral("OK"))->click();
        (void)QTest::qWaitFor([] { return AlertDialog::openDialogs().isEmpty(); }, 2000);
        return {title, text};
    }

    // Dismisses whatever dialogs are open and waits up to two seconds for them to go. cleanup()
    // uses it so that a test that stopped halfway does not leave a dialog to be counted by the
    // next one.
    QStringList dialogsUntilIdle()
    {
        QStringList titles;
        for (AlertDialog *d : AlertDialog::openDialogs()) {
            titles << d->title();
            d->dismiss();
        }
        (void)QTest::qWaitFor([] { return AlertDialog::openDialogs().isEmpty(); }, 2000);
        return titles;
    }

    // Checks, then downloads; the dialog titles shown, in order.
    QStringList checkAndDownload()
    {
        // The check must come first: it is what fills in the offered version, address and digest
        // that the download works from.
        testsupport::await(_page->checkForUpdates(), "the update check");
        // Without an offer the result is a sentence that matches no expected dialog, so the caller
        // fails with the cause in its message. A dialog from the failed check stays open for
        // cleanup().
        if (!_page->updateAvailable())
            return {QStringLiteral("no update offered")};
        testsupport::await(_page->downloadAndInstall(), "the download and install");
        QStringList shown;
        for (AlertDialog *d : AlertDialog::openDialogs()) {
            const auto *label = qobject_cast<QLabel *>(d->content());
            // Title and text are joined into one entry: the title "Error" with the text
            // "Exception: Failed to download file: 404" reads "Error: Exception: Failed to
            // download file: 404".
            shown << d->title() + QStringLiteral(": ") + (label ? label->text() : QString());
            d->dismiss();
        }
        return shown;
    }

    // Lists the download folders still present under this test's own temporary directory. It
    // depends on init() having pointed TMPDIR there; an empty list means that none was made or
    // that each was removed again.
    QStringList updateFolders() const
    {
        return QDir(_tmp->path()).entryList({QStringLiteral("quorvel-update-*")}, QDir::Dirs);
    }

private Q_SLOTS:
    void init()
    {
        // The simulator has to run before the client is configured to reach it, and both come
        // before the page is built.
        _sim = std::make_unique<sim::Simulator>();
        QVERIFY(_sim->start());
        _state = std::make_unique<QTemporaryDir>();
        QVERIFY(_sim->configureClient(_state->path()));
        _tmp = std::make_unique<QTemporaryDir>();
        // TMPDIR changes only after both temporary directories exist, so they are created in the
        // usual place and only what the program makes later lands inside _tmp.
        qputenv("TMPDIR", _tmp->path().toLocal8Bit());
        // Clears a value inherited from the shell, which would otherwise change which hosts the
        // page accepts.
        qunsetenv("QUORVEL_UPDATE_HOSTS");
        // As the program sets it: the build number after "+".
        QCoreApplication::setApplicationVersion(QStringLiteral("2025.9.1+0"));
        auto launcher = std::make_unique<platform::FakeInstallerLauncher>();
        // The pointer is taken before the move, which leaves the unique_ptr empty.
        _launcher = launcher.get();
        platform::setInstallerLauncher(std::move(launcher));
        _window = std::make_unique<QWidget>();
        _window->resize(1280, 720);
        _page = new AboutPage(_window.get());
        _page->resize(1280, 720);
        _window->show();
        QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
    }

    void cleanup()
    {
        // The order matters: dialogs are dismissed while the window still exists, then the window
        // goes with the page, and only then the launcher and the simulator that the page works
        // with. TMPDIR is unset so that the next init() does not create its directories inside the
        // old _tmp.
        dialogsUntilIdle();
        _window.reset();
        platform::setInstallerLauncher(nullptr);
        _sim.reset();
        qunsetenv("TMPDIR");
    }

    // Each row asks whether "latest" is newer than "current". The third answer, "error", keeps a
    // malformed version apart from one that is merely not newer.
    void versionPrecedence_data()
    {
        QTest::addColumn<QString>("latest");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("expected"); // "newer", "not newer" or "error"
        QTest::newRow("equal") << "2025.9.1"
                               << "2025.9.1"
                               << "not newer";
        // 2025.10 is read as 2025.10.0, and 10 is above 9 as a number. Compared as text, "10"
        // would sort below "9" and the update would be missed.
        QTest::newRow("missing patch is 0, minor as a number") << "2025.10"
                                                               << "2025.9.1"
                                                               << "newer";
        QTest::newRow("pre-release is lower") << "2025.9.1-beta"
                                              << "2025.9.1"
                                              << "not newer";
        QTest::newRow("release above its pre-release") << "2025.9.1"
                                                       << "2025.9.1-rc.2"
                                                       << "newer";
        // The same trap inside a pre-release: rc.10 follows rc.9 only when the parts are compared
        // as numbers.
        QTest::newRow("numeric pre-release parts as numbers") << "1.0.0-rc.10"
                                                              << "1.0.0-rc.9"
                                                              << "newer";
        // The running program carries a build number after "+", so a differing one must not count
        // as an update.
        QTest::newRow("build metadata ignored") << "2025.9.1+7"
                                                << "2025.9.1+0"
                                                << "not newer";
        // The first differing part decides: 2024 is below 2025, whatever the 12 and the 1 after
        // them say.
        QTest::newRow("lower major") << "2024.12.31"
                                     << "2025.1"
                                     << "not newer";
        QTest::newRow("not a version") << "latest"
                                       << "2025.9.1"
                                       << "error";
        // Semantic versioning allows no leading zero in a numeric part, so "09" is an error and is
        // not read as 9.
        QTest::newRow("leading zero") << "2025.09.1"
                                      << "2025.9.1"
                                      << "error";
    }
    void versionPrecedence()
    {
        QFETCH(QString, latest);
        QFETCH(QString, current);
        QFETCH(QString, expected);
        QString got;
        // Only UpdateError is turned into "error"; another exception type would escape and fail
        // the test.
        try {
            got = selfUpdate::isNewer(latest, current) ? QStringLiteral("newer") : QStringLiteral("not newer");
        } catch (const selfUpdate::UpdateError &) {
            got = QStringLiteral("error");
        }
        QCOMPARE(got, expected);
    }

    // An empty "text" does not mean that an empty message is expected. It means that the wording
    // is left open and only has to be there.
    void checkAnswersInADialog_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("same version") << QByteArray(R"({"latest_version":"2025.9.1"})") << 200 << "Up to date"
                                      << "You have the latest version (2025.9.1).";
        // The text names the running version, not the one offered, and without the "+0" that
        // init() sets.
        QTest::newRow("pre-release of ours")
            << QByteArray(R"({"latest_version":"2025.9.1-beta"})") << 200 << "Up to date"
            << "You have the latest version (2025.9.1).";
        // The body is valid JSON, so the status alone has to cause this error.
        QTest::newRow("not found") << QByteArray("{}") << 404 << "Error"
                                   << "Failed to fetch updates.json";
        QTest::newRow("version as a number") << QByteArray(R"({"latest_version":2025})") << 200 << "Error"
                                             << "";
        // The version is newer and well formed, yet a digest of the wrong type spoils the whole
        // answer: no update is offered.
        QTest::newRow("digest as a number") << QByteArray(R"({"latest_version":"2026.1","sha256":5})") << 200 << "Error"
                                            << "";
        QTest::newRow("no version") << QByteArray(R"({"release_notes":"x"})") << 200 << "Error"
                                    << "";
        QTest::newRow("not JSON") << QByteArray("<html>") << 200 << "Error"
                                  << "";
        QTest::newRow("not a version") << QByteArray(R"({"latest_version":"soon"})") << 200 << "Error"
                                       << "Not a version number: soon";
    }
    void checkAnswersInADialog()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, title);
        QFETCH(QString, text);
        // Overrides the site's own answer for the check. The content type stays JSON even for the
        // "<html>" row, so that row fails on its body.
        _sim->web().answerAlways("GET", checkPath,
                                 sim::Response::bytes(body, QByteArrayLiteral("application/json"), status));
        testsupport::await(_page->checkForUpdates(), "the update check");
        // Holds for each row, errors included: the page is idle again and offers nothing.
        QVERIFY(!_page->checking());
        QVERIFY(!_page->updateAvailable());
        const auto [shownTitle, shownText] = takeDialog();
        QCOMPARE(shownTitle, title);
        if (!text.isEmpty())
            QCOMPARE(shownText, text);
        else
            QVERIFY2(!shownText.isEmpty(), "an error names its reason");
    }

    // A check started by keys leaves the focus with the user: on the busy bar
    // in the button's place while it runs (not on the next control, as the
    // shell's menu would be), and on the button again once its dialog closes.
    void theFocusStaysThroughACheck()
    {
        // The same version as the running one, so the check ends in a dialog and the page offers
        // no update.
        site().latestVersion = QStringLiteral("2025.9.1");
        // Stands in for the shell's menu: another focusable widget in the window to which Qt could
        // pass the focus when the check button disappears.
        auto *menu = new QPushButton(QStringLiteral("Home"), _window.get());
        menu->show();
        _page->raise();
        ZKFocusLook::install();
        _window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(_window.get()));
        auto *check = _page->findChild<QPushButton *>(QStringLiteral("checkForUpdates"));
        QTRY_VERIFY(check->isEnabled() && check->isVisible());
        // The focus is parked elsewhere first. Setting it on a widget that already has it sends no
        // focus event, and the tab reason, which the ring depends on here, would go unseen.
        menu->setFocus(Qt::OtherFocusReason);
        check->setFocus(Qt::TabFocusReason);
        QCOMPARE(ZKFocusLook::ringedWidget(), check);
        QTest::keyClick(check, Qt::Key_Space);
        QTRY_VERIFY(_page->checking());
        QTRY_COMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("checkingForUpdates"));
        QTRY_COMPARE_WITH_TIMEOUT(AlertDialog::openDialogs().size(), 1, 30000);
        QCOMPARE(AlertDialog::openDialogs().first()->title(), QStringLiteral("Up to date"));
        // The key goes to whichever widget has the focus, so this also shows that the dialog took
        // it over.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(AlertDialog::openDialogs().isEmpty());
        QTRY_COMPARE(QApplication::focusWidget(), check);
        QCOMPARE(ZKFocusLook::ringedWidget(), check);
    }

    // The share is rounded, not cut off: 0.999 is 99.9 percent and reads "100%", where truncation
    // would give "99%". With no share known the text names the activity instead.
    void progressReadsAsAShare()
    {
        QCOMPARE(AboutPage::progressText(0.42), QStringLiteral("42%"));
        QCOMPARE(AboutPage::progressText(0.999), QStringLiteral("100%"));
        QCOMPARE(AboutPage::progressText(std::nullopt), QStringLiteral("Downloading..."));
    }

    void aNewerVersionIsPaintedWithItsNotes()
    {
        site().latestVersion = QStringLiteral("2025.10");
        // Taken before the check, as the picture that the later one must differ from.
        const QImage before = _window->grab().toImage();
        testsupport::await(_page->checkForUpdates(), "the update check");
        QVERIFY(_page->updateAvailable());
        // A newer version is shown on the page itself; unlike the other answers to a check, it
        // opens no dialog.
        QVERIFY(AlertDialog::openDialogs().isEmpty());
        auto *install = _page->findChild<QPushButton *>(QStringLiteral("downloadAndInstall"));
        QTRY_VERIFY(install->isVisible());
        const QImage after = _window->grab().toImage();
        // grab() works in device pixels, so this equality assumes a pixel ratio of 1.
        QCOMPARE(after.size(), QSize(1280, 720));
        // The version line, the notes and the button are drawn where there was nothing.
        const QRect area = install->geometry().united(install->parentWidget()->geometry());
        QVERIFY(before.copy(area) != after.copy(area));
        const auto *title = _page->findChild<QLabel *>(QStringLiteral("aboutTitle"));
        // The title keeps the running version, without its build number, even while 2025.10 is on
        // offer.
        QCOMPARE(title->text(), QStringLiteral("Quorvel v2025.9.1"));
    }

    // Two rows cover both choices for the length and for the digest's case, rather than all four
    // combinations.
    void aVerifiedInstallerIsStartedFromAPrivateFolder_data()
    {
        QTest::addColumn<bool>("withLength");
        QTest::addColumn<bool>("upperCaseDigest");
        QTest::newRow("with a length") << true << false;
        QTest::newRow("without a length, upper-case digest") << false << true;
    }
    void aVerifiedInstallerIsStartedFromAPrivateFolder()
    {
        QFETCH(bool, withLength);
        QFETCH(bool, upperCaseDigest);
        QByteArray bytes(300 * 1024, '\0');
        // Multiplying by 7 and keeping the low byte runs through all 256 values before repeating,
        // so the content is not one constant byte: byte 1 is 7 and byte 37 is 259 - 256 = 3.
        for (int i = 0; i < bytes.size(); ++i)
            bytes[i] = char(i * 7);
        site().installer = bytes;
        site().installerLength = withLength;
        const QString digest = hexDigest(bytes);
        useUpdates(QStringLiteral("2026.1.0"), installerUrl(), upperCaseDigest ? digest.toUpper() : digest);

        const QStringList shown = checkAndDownload();
        QCOMPARE(shown, QStringList{QStringLiteral("Download complete: Preparing installer...")});
        QCOMPARE(_launcher->started.size(), 1);
        const platform::FakeInstallerLauncher::Started &run = _launcher->started.first();
        // Compares the bytes the launcher recorded at the start. The file cannot be read here any
        // more, since its folder is already gone.
        QCOMPARE(run.bytes, bytes);
        QCOMPARE(QFileInfo(run.program).fileName(), platform::installerFileName());
        QVERIFY(run.program.startsWith(_tmp->path() + QStringLiteral("/quorvel-update-")));
        // The folder is this user's alone.
        const auto folder = QFileDevice::Permissions(run.folderPermissions);
        QVERIFY(folder.testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        // Together with the check above this amounts to mode 0700. The bits are tested by group
        // because Qt may also report the current user's own flags, which would upset a comparison
        // of the whole value.
        QCOMPARE(folder & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                           QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther),
                 QFileDevice::Permissions());
        // After a finished run the page is back at rest, with no progress value left over.
        QVERIFY(!_page->downloading());
        QVERIFY(!_page->progress());
        // The folder goes when the installer has ended.
        QVERIFY(updateFolders().isEmpty());
    }

    // Each row breaks one thing. "installerRequests" counts requests for the real installer path
    // only, so the 404 row expects 0 although its other path is requested. Where only "Error" is
    // given, the rest of the message is left open.
    void refusedDownloadsWriteAndStartNothing_data()
    {
        QTest::addColumn<QString>("url"); // "%1" is the web site
        QTest::addColumn<bool>("rightDigest");
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<int>("installerRequests");
        QTest::newRow("digest mismatch") << "%1/downloads/quorvel_installer" << false
                                         << "Error: Downloaded file is corrupted (checksum mismatch)." << 1;
        QTest::newRow("404") << "%1/downloads/missing" << true << "Error: Exception: Failed to download file: 404" << 0;
        QTest::newRow("plain http") << "http://127.0.0.1:9/downloads/quorvel_installer" << true << "Error" << 0;
        QTest::newRow("foreign host") << "https://127.0.0.9:9/downloads/quorvel_installer" << true << "Error" << 0;
        // "%2" is the site's own host and port, so the user name is the only thing wrong with this
        // address.
        QTest::newRow("user in the address") << "https://x@%2/downloads/quorvel_installer" << true << "Error" << 0;
    }
    void refusedDownloadsWriteAndStartNothing()
    {
        QFETCH(QString, url);
        QFETCH(bool, rightDigest);
        QFETCH(QString, dialog);
        QFETCH(int, installerRequests);
        const QUrl web(_sim->web().url());
        // arg() fills the lowest-numbered marker present, so a single argument is enough for a
        // text that holds only "%2". Addresses with neither marker are used as they stand.
        const QString address = url.contains(QLatin1String("%2"))
                                    ? url.arg(web.host() + QLatin1Char(':') + QString::number(web.port()))
                                    : (url.contains(QLatin1String("%1")) ? url.arg(_sim->web().url()) : url);
        // The wrong digest still has the proper form, 64 hex digits, so it fails by value and not
        // by shape. The other rows get the right digest, so the digest cannot be the reason for
        // their refusal.
        useUpdates(QStringLiteral("2026.1.0"), address, rightDigest ? hexDigest(site().installer) : QString(64, 'a'));
        const QStringList shown = checkAndDownload();
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown.first().startsWith(dialog), qPrintable(shown.first()));
        // A digest mismatch costs one request, because the bytes must arrive before they can be
        // hashed; a refused address costs none.
        QCOMPARE(requests(installerPath), installerRequests);
        QVERIFY(_launcher->started.isEmpty());
        QVERIFY(updateFolders().isEmpty());
        QVERIFY(!_page->downloading());
        // The button can be pressed again.
        QTRY_VERIFY(_page->findChild<QPushButton *>(QStringLiteral("downloadAndInstall"))->isVisibleTo(_page));
    }

    // The update host's own address at another port is another server: even
    // with the right digest nothing is fetched from it or started.
    void anotherPortOfTheUpdateHostIsRefused()
    {
        const QUrl web(_sim->web().url());
        // Same host, but a port of its own. The name given here is also the key for its entries in
        // the request log.
        sim::HttpsServer *other = _sim->addServer(QStringLiteral("web-other-port"), QHostAddress(web.host()));
        QVERIFY(other);
        // This server would deliver the right bytes, so a refusal can only be due to where it is.
        other->answerAlways("GET", installerPath, sim::Response::bytes(site().installer, "application/octet-stream"));
        useUpdates(QStringLiteral("2026.1.0"), other->url() + installerPath, hexDigest(site().installer));
        const QStringList shown = checkAndDownload();
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown.first().startsWith(QStringLiteral("Error")), qPrintable(shown.first()));
        QCOMPARE(_sim->log().count(QStringLiteral("web-other-port"), installerPath), 0);
        QVERIFY(_launcher->started.isEmpty());

        // Listed with its port, that server is an update host.
        QVERIFY(!selfUpdate::trustedSource(QUrl(other->url() + installerPath)));
        qputenv("QUORVEL_UPDATE_HOSTS", (web.host() + QLatin1Char(':') + QString::number(other->port())).toLatin1());
        // QVERIFY returns from the function when it fails, so a guard clears the variable on that
        // path as well.
        const auto restore = qScopeGuard([] { qunsetenv("QUORVEL_UPDATE_HOSTS"); });
        QVERIFY(selfUpdate::trustedSource(QUrl(other->url() + installerPath)));
        // The listed hosts replace the default rather than adding to it: the ordinary update site
        // is now refused.
        QVERIFY(!selfUpdate::trustedSource(QUrl(installerUrl())));
    }

    // Each row leaves out exactly one of the two fields and keeps the other valid.
    void noAddressOrNoDigestFetchesNothing_data()
    {
        QTest::addColumn<bool>("withUrl");
        QTest::newRow("no download_url") << false;
        QTest::newRow("no sha256") << true;
    }
    void noAddressOrNoDigestFetchesNothing()
    {
        QFETCH(bool, withUrl);
        useUpdates(QStringLiteral("2026.1.0"), withUrl ? installerUrl() : QString(),
                   withUrl ? QString() : hexDigest(site().installer));
        testsupport::await(_page->checkForUpdates(), "the update check");
        // The update is still offered; only the download needs both fields. It then ends without a
        // request and without a dialog, unlike a refused address, which shows an error.
        QVERIFY(_page->updateAvailable());
        testsupport::await(_page->downloadAndInstall(), "the download that does nothing");
        QVERIFY(!_page->downloading());
        QCOMPARE(requests(installerPath), 0);
        QVERIFY(AlertDialog::openDialogs().isEmpty());
    }

    void aCheckOnlyGoesToAnHttpsUpdateHost()
    {
        // The web site is not among the update hosts: nothing is fetched.
        qputenv("QUORVEL_UPDATE_HOSTS", "updates.example.invalid");
        testsupport::await(_page->checkForUpdates(), "the refused update check");
        // Cleared before the comparisons, since a failing one would return and leave the variable
        // set.
        qunsetenv("QUORVEL_UPDATE_HOSTS");
        QCOMPARE(takeDialog().first, QStringLiteral("Error"));
        QCOMPARE(requests(checkPath), 0);
    }

    // Uses the real launcher on a small shell script, so it needs a system with /bin/sh. The
    // script's exit code, 3, must come back as the result: a non-zero code is an answer, while a
    // program that cannot be started throws.
    void theSystemLauncherWaitsWithoutBlocking()
    {
        QTemporaryDir dir;
        const QString program = dir.filePath(QStringLiteral("installer"));
        QFile file(program);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\nsleep 0.3\nexit 3\n");
        // Closed before the run, because Linux refuses to execute a file that is still open for
        // writing. The script also needs read permission, as the shell has to read it.
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        int ticks = 0;
        QTimer tick;
        connect(&tick, &QTimer::timeout, this, [&ticks] { ++ticks; });
        tick.start(20);
        const auto launcher = platform::createSystemInstallerLauncher();
        QCOMPARE(testsupport::await(launcher->run(program), "the installer's end"), 3);
        // A 20 ms timer could fire about 15 times in the script's 0.3 s. Asking for 5 leaves room
        // for a slow machine, while a blocking wait would give about none.
        QVERIFY2(ticks >= 5, "the event loop ran while the installer ran");
        QVERIFY_THROWS_EXCEPTION(
            std::exception,
            testsupport::await(launcher->run(dir.filePath(QStringLiteral("missing"))), "a start that fails"));
    }

    void aRedirectIsNotFollowed()
    {
        // The 302 itself is treated as the final answer and reported like any other failed status;
        // its Location is not tried.
        _sim->web().answerAlways("GET", installerPath,
                                 sim::Response::empty(302).withHeader("Location", "https://127.0.0.9:9/x"));
        useUpdates(QStringLiteral("2026.1.0"), installerUrl(), hexDigest(site().installer));
        const QStringList shown = checkAndDownload();
        QCOMPARE(shown, QStringList{QStringLiteral("Error: Exception: Failed to download file: 302")});
    }

    // The download goes to a file as it arrives, its digest worked out on the
    // way: the file is this user's, not runnable until asked, and holds the
    // bytes of every piece in order.
    void theDownloadStreamsIntoAFileNotYetRunnable()
    {
        // The 17 extra bytes keep the size off any round block size, so the last piece is a
        // partial one.
        QByteArray bytes(3 * 1024 * 1024 + 17, '\0');
        // The low byte of i * 31 repeats every 256 bytes, so swapped pieces could go unnoticed.
        // The shifted part changes every 512 bytes: byte 0 is 0 and byte 512 is 1, where both
        // would otherwise be 0.
        for (int i = 0; i < bytes.size(); ++i)
            bytes[i] = char((i * 31) ^ (i >> 9));
        site().installer = bytes;
        site().installerLength = false;
        qint64 last = 0;
        int pieces = 0;
        const selfUpdate::DownloadedFile file = testsupport::await(selfUpdate::download(QUrl(installerUrl()),
                                                                                        [&](qint64 received, qint64) {
                                                                                            // The count is a running total and must grow with
                                                                                            // each call. A failure here returns from the
                                                                                            // callback only; the download goes on, but the test
                                                                                            // is still marked as failed.
                                                                                            QVERIFY(received > last);
                                                                                            last = received;
                                                                                            ++pieces;
                                                                                        }),
                                                                   "the download");
        QCOMPARE(last, bytes.size());
        // More than one call shows that the data was handed over as it arrived and not in one lump
        // at the end.
        QVERIFY(pieces > 1);
        QCOMPARE(file.sha256, hexDigest(bytes));
        QVERIFY(selfUpdate::digestMatches(file.sha256, hexDigest(bytes).toUpper()));
        QVERIFY(!selfUpdate::digestMatches(file.sha256, QString(64, 'a')));
        QFile written(file.path);
        // The "User" flags describe the current user and repeat the owner's, so they are masked
        // out; what remains is mode 0600.
        QCOMPARE(written.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QVERIFY(written.readAll() == bytes);
        written.close();
        selfUpdate::makeRunnable(file);
        QVERIFY(QFileInfo(file.path).isExecutable());
        // Whoever calls download() directly has to discard the result, which removes the folder
        // along with the file.
        selfUpdate::discard(file);
        QVERIFY(updateFolders().isEmpty());
    }
};

QUORVEL_TEST_MAIN(TestAboutUpdate)
#include "tst_about_update.moc"
