// The account editor, the password reset and the e-mail verification page
// against the simulator's central API over TLS.
#include "app/globals/common.h"
#include "app/globals/globals.h"
#include "app/globals/logger.h"
#include "app/models/loginModel.h"
#include "app/models/sessionModel.h"
#include "app/services/accountEdit.h"
#include "app/ui/pageResult.h"
#include "app/widgets/account/myAccountEditPage.h"
#include "app/widgets/account/pwdResetPage.h"
#include "app/widgets/account/verifyEmailPage.h"
#include "app/widgets/login/emailVerification.h"
#include "app/zeph_kit_core/helper/navigation_service.h"
#include "sim/central/account_edit.h"
#include "sim/central/accounts.h"
#include "sim/central/central_actions.h"
#include "sim/central/pwd_reset.h"
#include "sim/central/signup.h"
#include "sim/uploads/avatar_upload.h"
#include "tests/kit1/kit_test_util.h"
#include "tests/lists/listsFixture.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_main.h"

#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

using namespace std::chrono_literals;
using liststest::waitFor;

namespace {

// The constants in this group contain SECRET, the marker that cleanup() searches the snack bars
// for. A new test password or card number needs the marker too, or a leak of it goes unnoticed.
const QString kCardNumber = QStringLiteral("4111-SECRET-1111");
const QString kOldPassword = QStringLiteral("old-SECRET-pw");
const QString kNewPassword = QStringLiteral("new-SECRET-pw");

} // namespace

// Tests of three account pages, each run on its own simulator: init() builds the fixture with
// ann's session, cleanup() collects its problems and destroys it. A test scripts an answer with
// answerOnce() or changes the simulator's state, drives the page through its widgets, then
// compares the page, the snack bars and the request log. The scripting has to come before the tap
// or the opening that sends the request, because the next request to that path takes the scripted
// answer.
class TestAccountPages final : public QObject {
    Q_OBJECT

    std::unique_ptr<liststest::ListsFixture> _f;
    // Holds the picture file that wallpaperAndPicture() writes. Unlike the fixture it belongs to
    // the test object, so it outlives a single test, and QTemporaryDir deletes it with its content
    // at the end.
    QTemporaryDir _files;

    // Usable only between init() and cleanup(), since it goes through _f, which cleanup() resets;
    // edit() and logged() depend on it in the same way.
    sim::Simulator &sim() { return *_f->pbx->sim; }
    // Hands out a reference to the simulator's own state, so a change made here is what the
    // service answers with next, as with the card in init() or the roleId in
    // personalAccountHasNoCompanyCard().
    sim::CentralAccountEdit &edit() { return sim().state<sim::CentralAccountEdit>(); }
    // Counts by path, not by action. INIT_EDIT, GET_EDIT and the updates share /api/account, so
    // one load of the editor adds two there, and tests compare against a count taken just before
    // the step they check.
    int logged(const QString &path) { return sim().log().count(sim::servers::api, path); }

    // Returns while the load is still running. A caller has to wait until isLoading() is false
    // before it reads or fills the form, as the loaded account would otherwise still overwrite the
    // fields.
    MyAccountEditPage *openEditor()
    {
        auto *page = new MyAccountEditPage();
        // The pixel positions in editorLoads() are chosen for this size.
        _f->show(page, QSize(1280, 720));
        return page;
    }

    // A base page with page on top of it, opened as its opener opens it.
    template <typename Page> QCoro::Task<std::optional<QString>> openOver(Page *page)
    {
        // The caller has to hold on to the task returned below: it becomes ready only when the
        // page closes and then carries the page's result, which is empty after a cancelled reset
        // and "reload" after an accepted verification code.
        _f->show(new QWidget(), QSize(1280, 720));
        return pageResult::open(page);
    }

private Q_SLOTS:
    void init()
    {
        _f = std::make_unique<liststest::ListsFixture>();
        // On failure QVERIFY leaves init() and Qt Test does not run the test function, so no test
        // works on a simulator that did not start.
        QVERIFY(_f->start());
        // The fixture's session, as the central API issued it.
        _f->addCentralAccount();
        // Its password is the old one the editor's update sends.
        sim().state<sim::CentralAccounts>().find(QStringLiteral("ann"))->password = kOldPassword;
        // The card number and code sit in the account that GET_EDIT delivers, so the page really
        // holds secrets it could leak. editorUpdates() also expects this number back in the
        // update.
        Json &account = edit().accounts[QStringLiteral("ann")];
        account["credit_card"]["number"] = ss(kCardNumber);
        account["credit_card"]["code"] = "SECRET9";
        // The pickers are static members and outlive a test, so both are cleared before a test
        // starts and again after it.
        MyAccountEditPage::wallpaperPicker = nullptr;
        MyAccountEditPage::picturePicker = nullptr;
    }

    void cleanup()
    {
        // The lambdas set in wallpaperAndPicture() refer to locals of that function, which has
        // already returned here, even when a failed check made it return early.
        MyAccountEditPage::wallpaperPicker = nullptr;
        MyAccountEditPage::picturePicker = nullptr;
        // The problems are read while the fixture lives but judged only after its reset. QVERIFY2
        // returns on failure, so judging first would leave the old fixture alive until the next
        // init() had already built a new one beside it.
        QStringList problems = _f->problems();
        // No password, card, code or session id reached a snack bar either.
        for (const QString &snack : std::as_const(_f->snacks)) {
            // The comparison is case sensitive, so only the upper-case marker is found.
            if (snack.contains(QLatin1String("SECRET")))
                problems << QStringLiteral("a secret in the snack bar: ") + snack;
        }
        _f.reset();
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    // The loaded account fills the form; the painted page is the splash with the form's sheet.
    void editorLoads()
    {
        // Differs from the "1 Main Street" that the service holds, which is what makes the load
        // replace the session's profile; sessionKeptWhenAddressEqual() covers the other branch.
        Globals::session->user.profile.address.address = QStringLiteral("an old address");
        MyAccountEditPage *page = openEditor();
        // Loading has to be reported right from the opening. If it began later, the wait on the
        // next line could end before the load had started, and the checks would read an empty
        // form.
        QVERIFY(page->isLoading());
        QVERIFY(waitFor([&] { return !page->isLoading(); }));
        QVERIFY(!page->hasError());
        QCOMPARE(page->field(QStringLiteral("First Name"))->text(), QStringLiteral("ann"));
        QCOMPARE(page->field(QStringLiteral("Phone#"))->text(), QStringLiteral("5551234567"));
        QCOMPARE(page->field(QStringLiteral("Job title"))->text(), QStringLiteral("Engineer"));
        // init() gave the account a password, yet the form opens with this field empty.
        QVERIFY(page->field(QStringLiteral("Old Password"))->text().isEmpty());
        QCOMPARE(page->field(QStringLiteral("New Password"))->echoMode(), QLineEdit::Password);
        QVERIFY(page->companyCard()->isVisible());
        // The address line differed: the session takes the account's profile.
        QCOMPARE(Globals::session->user.profile.address.address, QStringLiteral("1 Main Street"));
        // The company name was never set in the session here, so its arrival shows that the
        // profile is taken over as a whole and not only the address line.
        QCOMPARE(Globals::session->user.profile.company.name, QStringLiteral("Sample Corp"));

        // The form's layout settles on the turns after the load.
        testsupport::expectQuietFor(100ms);
        const QImage shot = _f->window->grab().toImage();
        // The positions sampled below count in window pixels. A grab scaled by a device pixel
        // ratio would have another size and put them on other parts of the page.
        QCOMPARE(shot.size(), QSize(1280, 720));
        // The darkened splash above the sheet, the white sheet below.
        QVERIFY(qGray(shot.pixel(20, 40)) < 200);
        QCOMPARE(shot.pixelColor(20, 700), QColor(Qt::white));
        // No wallpaper url: the header shows its dark box, above the first field.
        const QPoint wallpaper = page->wallpaperArea()->mapTo(_f->window.get(), QPoint(10, 10));
        // The sampled point lies 10 pixels inside the box's corner, clear of its edge.
        QCOMPARE(shot.pixelColor(wallpaper), QColor(0x30, 0x30, 0x30));
        // The sampled point is 10 pixels below the box's top, so the field has to start more than
        // 110 pixels below that top.
        QVERIFY(page->field(QStringLiteral("First Name"))->mapTo(_f->window.get(), QPoint()).y() > wallpaper.y() + 100);
    }

    // Only the address decides whether the session takes the loaded profile. The company names
    // differ here, "Mine" against the service's "Sample Corp", and the session still keeps its own
    // because the addresses are equal.
    void sessionKeptWhenAddressEqual()
    {
        Globals::session->user.profile.address.address = QStringLiteral("1 Main Street");
        Globals::session->user.profile.company.name = QStringLiteral("Mine");
        MyAccountEditPage *page = openEditor();
        QVERIFY(waitFor([&] { return !page->isLoading(); }));
        QCOMPARE(Globals::session->user.profile.company.name, QStringLiteral("Mine"));
    }

    // The same body can count differently for the two requests of a load: null is accepted as the
    // answer to INIT_EDIT but is an error as the answer to GET_EDIT. The last column says which
    // outcome the page has to show.
    void failedLoads_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("error");
        QTest::newRow("INIT_EDIT 500") << "INIT_EDIT" << 500 << QByteArray("{}") << true;
        QTest::newRow("INIT_EDIT null") << "INIT_EDIT" << 200 << QByteArray("null") << false;
        QTest::newRow("INIT_EDIT not JSON") << "INIT_EDIT" << 200 << QByteArray("<html>") << true;
        QTest::newRow("GET_EDIT null") << "GET_EDIT" << 200 << QByteArray("null") << true;
        QTest::newRow("GET_EDIT 404") << "GET_EDIT" << 404 << QByteArray("{}") << true;
    }
    // Scripts one bad answer for the request named by action, opens the editor and compares its
    // error state. The load has to end in both outcomes, so isLoading() turning false is the
    // signal to wait for.
    void failedLoads()
    {
        QFETCH(QString, action);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, error);
        // Scripted answers go by path and are used in the order they were queued. To reach
        // GET_EDIT, which comes second, a proper settings answer has to be queued first for
        // INIT_EDIT.
        if (action == QLatin1String("GET_EDIT"))
            sim().api().answerOnce("POST", QStringLiteral("/api/account"),
                                   sim::Response::json(edit().settings)); // INIT_EDIT as usual
        // Even the <html> body is labelled application/json, so that row fails on its content and
        // not on its type.
        sim().api().answerOnce("POST", QStringLiteral("/api/account"),
                               sim::Response::text(body, status, "application/json"));
        MyAccountEditPage *page = openEditor();
        QVERIFY(waitFor([&] { return !page->isLoading(); }));
        QCOMPARE(page->hasError(), error);
        if (error) {
            auto *text = page->findChild<QLabel *>(QStringLiteral("accountErrorText"));
            QVERIFY(text->isVisible());
            // Only the beginning is compared, which leaves room for details after it.
            QVERIFY(text->text().startsWith(QStringLiteral("There was an error processing your request.")));
        }
        // A failed INIT_EDIT sends no GET_EDIT.
        if (action == QLatin1String("INIT_EDIT") && error)
            QCOMPARE(logged(QStringLiteral("/api/account")), 1);
    }

    // "Continue": the changes, "Update success!"; a refusal "Update failed!"; "reload" loads again.
    void editorUpdates()
    {
        MyAccountEditPage *page = openEditor();
        QVERIFY(waitFor([&] { return !page->isLoading(); }));
        // The spaces around the name are there to be trimmed: the update has to carry "Anna".
        page->field(QStringLiteral("First Name"))->setText(QStringLiteral(" Anna "));
        page->field(QStringLiteral("Old Password"))->setText(kOldPassword);
        page->field(QStringLiteral("New Password"))->setText(kNewPassword);
        kittest::tap(page->continueButton());
        QVERIFY(waitFor([&] { return _f->snacks.contains(QStringLiteral("Update success!")); }));
        // Fixes the order as well as the text: the progress message has to come before the result.
        QCOMPARE(_f->snacks.first(), QStringLiteral("Processing Data"));
        QCOMPARE(edit().updates.size(), std::size_t(1));
        // A reference into the simulator's list of updates, read to the end before the next update
        // is sent.
        const Json &sent = edit().updates[0];
        QVERIFY(sent["firstName"] == "Anna");
        QVERIFY(sent["old_password"] == ss(kOldPassword));
        QVERIFY(sent["new_password"] == ss(kNewPassword));
        // The test did not touch the card, yet the update has to return its number unchanged.
        QVERIFY(sent["credit_card"]["number"] == ss(kCardNumber));

        // Refuses this one action and not the next request to the path, so the INIT_EDIT and
        // GET_EDIT of the reload below are still answered normally.
        sim().state<sim::CentralActions>().refuse(QStringLiteral("account"), QStringLiteral("POST_UPDATE_MYACCOUNT"),
                                                  500);
        kittest::tap(page->continueButton());
        QVERIFY(waitFor([&] { return _f->snacks.contains(QStringLiteral("Update failed!")); }));

        // The wait below needs both conditions. isLoading() is still false before the page handles
        // the posted message, and the count reaches before + 2 as soon as GET_EDIT is logged, when
        // its answer may not be in the form yet.
        const int before = logged(QStringLiteral("/api/account"));
        Globals::app().accountStreamController.post(QStringLiteral("action=reload"));
        QVERIFY(waitFor([&] { return logged(QStringLiteral("/api/account")) == before + 2 && !page->isLoading(); }));
        // What the first update saved, the refused one left as it was.
        QCOMPARE(page->field(QStringLiteral("First Name"))->text(), QStringLiteral("Anna"));
    }

    // A roleId of "default" makes the account a personal one. The update then has to leave the
    // company keys out altogether; sending them with empty values would fail the check.
    void personalAccountHasNoCompanyCard()
    {
        edit().accounts[QStringLiteral("ann")]["roleId"] = "default";
        MyAccountEditPage *page = openEditor();
        QVERIFY(waitFor([&] { return !page->isLoading(); }));
        QVERIFY(!page->companyCard()->isVisible());
        kittest::tap(page->continueButton());
        QVERIFY(waitFor([&] { return edit().updates.size() == 1; }));
        for (const char *key : {"company_name", "company_address", "company_job_title"})
            QVERIFY(!edit().updates[0].contains(key));
    }

    // The wallpaper from the drive: SAVEAS_WALLPAPER, then a reload; the picture: the upload, then a reload.
    void wallpaperAndPicture()
    {
        std::optional<FileModel> file = FileModel::empty();
        file->id = QStringLiteral("f-42");
        // Captures file by reference, so the file.reset() near the end of the test turns this same
        // picker into one where the user chose nothing.
        MyAccountEditPage::wallpaperPicker = [&file]() -> QCoro::Task<std::optional<FileModel>> { co_return file; };
        // The double quote in the name tests the quoting in the upload's part header: the name has
        // to arrive unchanged as a"b.png.
        QFile picture(_files.filePath(QStringLiteral("a\"b.png")));
        QVERIFY(picture.open(QIODevice::WriteOnly));
        picture.write(QByteArray(5000, 'p'));
        // QFile buffers its writes. Closing puts all 5000 bytes on disk before the page reads the
        // file, and fileName() stays valid afterwards.
        picture.close();
        QString title;
        MyAccountEditPage::picturePicker = [&](QString t, QString) -> QCoro::Task<std::optional<QString>> {
            title = t;
            co_return picture.fileName();
        };
        MyAccountEditPage *page = openEditor();
        QVERIFY(waitFor([&] { return !page->isLoading(); }));
        int before = logged(QStringLiteral("/api/account"));
        kittest::tap(page->wallpaperArea());
        QVERIFY(waitFor([&] { return edit().wallpapers.size() == 1; }));
        QVERIFY(edit().wallpapers[0] == Json({{"file_id", "f-42"}}));
        QVERIFY(waitFor([&] { return logged(QStringLiteral("/api/account")) == before + 2 && !page->isLoading(); }));
        // The picker supplied only the id f-42, so this url shows that the reloaded account
        // reached the page.
        QCOMPARE(page->account()->profile.wallpaper.url, QStringLiteral("images/f-42.png"));

        before = logged(QStringLiteral("/api/account"));
        // The address was missed before the upload: the upload clears that.
        Globals::_lastFailedFetch.insert(accountEdit::avatarAddress(), QDateTime::currentDateTime());
        kittest::tap(page->pictureArea());
        auto &uploads = sim().state<sim::AvatarUploads>().uploads;
        QVERIFY(waitFor([&] { return uploads.size() == 1; }));
        QCOMPARE(title, QStringLiteral("Image"));
        QCOMPARE(uploads[0].status, 200);
        // The order is part of the check: the session id, then the user name, then the file.
        QCOMPARE(uploads[0].parts.size(), std::size_t(3));
        QCOMPARE(uploads[0].parts[0].name, QStringLiteral("sessionId"));
        QCOMPARE(uploads[0].parts[1].body, QByteArray("ann"));
        QCOMPARE(uploads[0].parts[2].filename, std::optional<QString>(QStringLiteral("a\"b.png")));
        QCOMPARE(uploads[0].parts[2].body.size(), 5000);
        QVERIFY(waitFor([&] { return logged(QStringLiteral("/api/account")) == before + 2; }));
        QVERIFY(!Globals::_lastFailedFetch.contains(accountEdit::avatarAddress()));

        // No choice: nothing is sent.
        file.reset();
        kittest::tap(page->wallpaperArea());
        // Nothing signals that a request was not sent, so the test lets 200 ms pass and then
        // checks that the single earlier wallpaper is still the only one.
        testsupport::expectQuietFor(200ms);
        QCOMPARE(edit().wallpapers.size(), std::size_t(1));
    }

    // A 200 is the service's word that it stored the update, whatever its
    // body says; no answer in time is told as such (not as a failure) and
    // the editor reloads to show what the service holds.
    void updateOutcomeByAnswer_data()
    {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("stall");
        QTest::addColumn<QString>("told");
        const QString stored = QStringLiteral("Update success!");
        QTest::newRow("an HTML page") << QByteArray("text/html") << QByteArray("<html><body>OK</body></html>") << false
                                      << stored;
        QTest::newRow("garbage JSON") << QByteArray("application/json") << QByteArray("{result: ok") << false << stored;
        QTest::newRow("a JSON text") << QByteArray("application/json") << QByteArray("\"ok\"") << false << stored;
        QTest::newRow("empty") << QByteArray("application/json") << QByteArray() << false << stored;
        // Type and body stay empty in this row because Response::stall() uses neither.
        QTest::newRow("a stall") << QByteArray() << QByteArray() << true
                                 << QStringLiteral("No answer from the server in time: showing what it holds");
    }
    // Loads the editor normally, then scripts only the answer to the update. The typed name tells
    // the outcomes apart: it stays in the form after a 200 and gives way to the loaded name when
    // the stall causes a reload.
    void updateOutcomeByAnswer()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(bool, stall);
        QFETCH(QString, told);
        MyAccountEditPage *page = openEditor();
        QVERIFY(waitFor([&] { return !page->isLoading(); }));
        const QString loadedName = page->field(QStringLiteral("First Name"))->text();
        // Shortened only after the load, which keeps its usual limit, so that the stalled row ends
        // after 300 ms.
        common::httpApiTimeout = 300ms;
        sim().api().answerOnce("POST", QStringLiteral("/api/account"),
                               stall ? sim::Response::stall() : sim::Response::text(body, 200, contentType));
        page->field(QStringLiteral("First Name"))->setText(QStringLiteral("Anna"));
        const int before = logged(QStringLiteral("/api/account"));
        kittest::tap(page->continueButton());
        QVERIFY(waitFor([&] { return _f->snacks.contains(told); }));
        QVERIFY(!_f->snacks.contains(QStringLiteral("Update failed!")));
        QCOMPARE(_f->snacks.first(), QStringLiteral("Processing Data"));
        // A stall adds three requests to the path: the update itself, then INIT_EDIT and GET_EDIT
        // of the reload. The other rows add only the update.
        if (stall) {
            // The reload (its settings and the account): the service stored
            // nothing, and the page shows that.
            QVERIFY(
                waitFor([&] { return logged(QStringLiteral("/api/account")) == before + 3 && !page->isLoading(); }));
            QCOMPARE(page->field(QStringLiteral("First Name"))->text(), loadedName);
        } else {
            testsupport::expectQuietFor(200ms);
            QCOMPARE(logged(QStringLiteral("/api/account")), before + 1);
            QCOMPARE(page->field(QStringLiteral("First Name"))->text(), QStringLiteral("Anna"));
        }
    }

    // The step column is where the page stands when the answer arrives: 0 for the e-mail, 1 for
    // the code, 2 for the new password; after is where it has to stand then. An empty snack means
    // that no snack bar may appear, as with a 404 to the code or the password.
    void resetAnswers_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("snack");
        QTest::addColumn<int>("after");
        QTest::newRow("start 200") << 0 << 200 << QByteArray("{}") << "" << 1;
        // The first step ignores the service's message and shows its own text, while the code and
        // password steps below show the message when there is one.
        QTest::newRow("start 500 with message") << 0 << 500 << QByteArray(R"({"message":"no"})") << "500 Failed!" << 0;
        QTest::newRow("start 404") << 0 << 404 << QByteArray("{}") << "500 Failed!" << 0;
        // Here a 200 is not enough, unlike for the editor's update: a body that cannot be read
        // keeps the page on its step.
        QTest::newRow("start 200 not JSON")
            << 0 << 200 << QByteArray("<html>") << "Error: The server's answer could not be read." << 0;
        QTest::newRow("code 200") << 1 << 200 << QByteArray("{}") << "" << 2;
        QTest::newRow("code 500 with message")
            << 1 << 500 << QByteArray(R"({"message":"Wrong code"})") << "Wrong code" << 1;
        QTest::newRow("code 500 without") << 1 << 500 << QByteArray("{}") << "501 Failed!" << 1;
        QTest::newRow("code 404") << 1 << 404 << QByteArray("{}") << "" << 1;
        QTest::newRow("code 200 not JSON")
            << 1 << 200 << QByteArray("<html>") << "Error: The server's answer could not be read." << 1;
        QTest::newRow("password 500 with message")
            << 2 << 500 << QByteArray(R"({"message":"Too weak"})") << "Too weak" << 2;
        QTest::newRow("password 500 without") << 2 << 500 << QByteArray("{}") << "502 Failed!" << 2;
        QTest::newRow("password 404") << 2 << 404 << QByteArray("{}") << "" << 2;
    }
    // Walks the page to the wanted step against the simulator's real answers, then scripts the
    // answer under test and taps once more. For step 2 the walk sends two requests, so the wait
    // after the scripted one expects a count of three.
    void resetAnswers()
    {
        QFETCH(int, step);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, snack);
        QFETCH(int, after);
        auto *page = new PwdResetPage();
        auto closed = openOver(page);
        page->emailField()->setText(QStringLiteral("ann"));
        auto &reset = sim().state<sim::CentralPwdReset>();
        for (int s = 0; s < step; ++s) {
            // The simulator creates the code while it answers the first step, so the code can only
            // be read on the second turn of the loop.
            if (s == 1)
                page->codeField()->setText(reset.codes.value(QStringLiteral("ann")));
            kittest::tap(page->mainButton());
            QVERIFY(waitFor([&] { return page->step() == s + 1 && !page->isBusy(); }));
        }
        // Filled for all rows, though only step 2 sends them. They are equal, so the page's own
        // mismatch check does not stop the request.
        page->passwordField()->setText(kNewPassword);
        page->confirmField()->setText(kNewPassword);
        // Drops what the walk may have shown, so that the count below covers only the scripted
        // answer.
        _f->snacks.clear();
        sim().api().answerOnce("POST", QStringLiteral("/api/pwdreset"),
                               sim::Response::text(body, status, "application/json"));
        // The rows for step 1 leave the code field empty, and the request still has to go out for
        // the wait below to end.
        kittest::tap(page->mainButton());
        QVERIFY(waitFor([&] { return logged(QStringLiteral("/api/pwdreset")) == step + 1 && !page->isBusy(); }));
        testsupport::expectQuietFor(100ms);
        QCOMPARE(page->step(), after);
        // After a refusal the user has to be able to try again on the same step.
        QVERIFY(page->mainButton()->isEnabled());
        if (snack.isEmpty())
            QVERIFY2(_f->snacks.isEmpty(), qPrintable(_f->snacks.join(',')));
        else
            QVERIFY2(_f->snacks.size() == 1 && _f->snacks[0].startsWith(snack), qPrintable(_f->snacks.join(',')));
        QCOMPARE(page->mainButton()->text(),
                 after == 2 ? QStringLiteral("Reset Password") : QStringLiteral("Continue"));
    }

    // The whole reset with the code from the mail; unequal passwords send nothing.
    void resetThrough()
    {
        // Starts from an empty login, so the user name and password compared at the end can only
        // come from this reset.
        Globals::login = LoginModel();
        auto *page = new PwdResetPage();
        auto closed = openOver(page);
        auto &reset = sim().state<sim::CentralPwdReset>();
        page->emailField()->setText(QStringLiteral("ann@example.test"));
        kittest::tap(page->mainButton());
        QVERIFY(waitFor([&] { return page->step() == 1; }));
        // The codes are stored under the text typed into the e-mail field, here the full address
        // and in resetAnswers() plain "ann".
        page->codeField()->setText(reset.codes.value(QStringLiteral("ann@example.test")));
        kittest::tap(page->mainButton());
        QVERIFY(waitFor([&] { return page->step() == 2; }));
        QCOMPARE(page->passwordField()->echoMode(), QLineEdit::Password);
        page->passwordField()->setText(kNewPassword);
        page->confirmField()->setText(kNewPassword + QLatin1Char('x'));
        kittest::tap(page->mainButton());
        QVERIFY(waitFor([&] { return _f->snacks.contains(PwdResetPage::mismatchText()); }));
        testsupport::expectQuietFor(200ms);
        // The two actions are the start and the code; the tap with unequal passwords added none.
        QCOMPARE(reset.actions.size(), std::size_t(2));
        page->confirmField()->setText(kNewPassword);
        kittest::tap(page->mainButton());
        // The page is closed after this, so the remaining checks read only the globals and the
        // simulator.
        QCOMPARE(testsupport::await(std::move(closed), "the reset page's closing"), std::optional<QString>());
        QCOMPARE(reset.actions.back(), QStringLiteral("PWDRESET_NEW_PASSWORD"));
        QCOMPARE(Globals::login.username, QStringLiteral("ann@example.test"));
        QCOMPARE(Globals::login.password, kNewPassword);
        // The reset ran under the e-mail address, but the password has to change on the account
        // found as ann.
        QCOMPARE(sim().state<sim::CentralAccounts>().find(QStringLiteral("ann"))->password, kNewPassword);
    }

    // The count of 0 covers the opening as well as the cancel. The empty result is the same one
    // that a completed reset gives in resetThrough(), so an opener cannot tell the two apart by
    // it.
    void resetCancelSendsNothing()
    {
        auto *page = new PwdResetPage();
        auto closed = openOver(page);
        kittest::tap(page->cancelButton());
        QCOMPARE(testsupport::await(std::move(closed), "the reset page's closing"), std::optional<QString>());
        QCOMPARE(logged(QStringLiteral("/api/pwdreset")), 0);
    }

    // Opening asks for a code once; the answers to it and to a code.
    void verification_data()
    {
        // View 1 goes with the one accepted answer and an empty message; the other rows keep view
        // 0 and show a text.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("view");
        QTest::newRow("500 empty") << 500 << QByteArray() << emailVerification::sorryText() << 0;
        QTest::newRow("500 with message") << 500 << QByteArray(R"({"message":"Slow down"})") << "Slow down" << 0;
        QTest::newRow("404") << 404 << QByteArray("{}") << emailVerification::otherStatusText() << 0;
        QTest::newRow("200 HTML") << 200 << QByteArray("<html></html>") << emailVerification::failedText() << 0;
        QTest::newRow("200") << 200 << QByteArray("{}") << "" << 1;
    }
    // The page asks for a code as soon as it opens, so the answer has to be scripted before the
    // page exists.
    void verification()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        QFETCH(int, view);
        // All rows are labelled text/html, the accepted "{}" too, so the body decides and not the
        // content type.
        sim().api().answerOnce("POST", QStringLiteral("/api/account"), sim::Response::text(body, status, "text/html"));
        auto *page = new VerifyEmailPage(QStringLiteral("ann@example.test"));
        auto closed = openOver(page);
        QVERIFY(waitFor([&] { return logged(QStringLiteral("/api/account")) == 1; }));
        // A count of 1 could still grow; the pause gives a second request time to show up before
        // the count is compared again.
        testsupport::expectQuietFor(200ms);
        QCOMPARE(logged(QStringLiteral("/api/account")), 1);
        // A state of 0 with empty data is the form of the request that asks for a code, and it
        // goes out without a session.
        const Json sent = sim().log().entries().back().json();
        QVERIFY(sent["data"]["verify_state"] == 0);
        QVERIFY(sent["data"]["verify_data"] == "");
        QVERIFY(!sent.contains("session"));
        QCOMPARE(page->message(), message);
        QCOMPARE(page->viewState(), view);
        if (!message.isEmpty())
            QVERIFY(page->findChild<QLabel *>(QStringLiteral("verifyMessage"))->isVisible());
        // None of these answers may close the page, not even the accepted one, because the code
        // still has to be entered.
        QVERIFY(!closed.isReady());
        if (message.endsWith(QLatin1String("400: Email Verification Error.")))
            QVERIFY(!message.endsWith(QLatin1String("Error.\"")));
    }

    // A code: HTML keeps the page open with the failure text; an accepted one closes with "reload".
    void verificationCode()
    {
        auto *page = new VerifyEmailPage(QStringLiteral("ann@example.test"));
        auto closed = openOver(page);
        QVERIFY(waitFor([&] { return page->viewState() == 1; }));
        // Scripted only after the opening request was answered, so that it meets the code and not
        // that request.
        sim().api().answerOnce("POST", QStringLiteral("/api/account"), sim::Response::text("<html>", 200, "text/html"));
        page->codeField()->setText(QStringLiteral("nope"));
        kittest::tap(page->submitButton());
        QVERIFY(waitFor([&] { return page->message() == emailVerification::failedText(); }));
        QVERIFY(!closed.isReady());
        kittest::tap(page->resendButton());
        // Checked without a wait: the field is emptied by the tap itself, not by the answer.
        QVERIFY(page->codeField()->text().isEmpty());
        // The three requests are the opening one, the code "nope" and the resend.
        QVERIFY(waitFor([&] { return logged(QStringLiteral("/api/account")) == 3 && page->message().isEmpty(); }));
        QCOMPARE(page->viewState(), 1);
        // Read after the resend, so that it is the code the service holds now.
        page->codeField()->setText(sim().state<sim::CentralSignup>().codes.value(QStringLiteral("ann@example.test")));
        kittest::tap(page->submitButton());
        QCOMPARE(testsupport::await(std::move(closed), "the verification page's closing"),
                 std::optional<QString>(QStringLiteral("reload")));
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so its generated meta-object code has to be
// included after it, as the next line does.
QUORVEL_TEST_MAIN(TestAccountPages)
#include "tst_account_pages.moc"
