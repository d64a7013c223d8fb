// Every page that sends one of eight requests, against the simulator's fault
// modes for that request: what the user sees is the row's text, never a
// success, never nothing, and what the user typed stays. The client's own
// time-outs are made short, so that a stall costs a fraction of a second.
#include "app/globals/common.h"
#include "app/globals/globals.h"
#include "app/models/sip/sipJoinModel.h"
#include "app/ui/pageResult.h"
#include "app/widgets/account/myAccountEditPage.h"
#include "app/widgets/account/pwdResetPage.h"
#include "app/widgets/account/verifyEmailPage.h"
#include "app/widgets/login/emailVerification.h"
#include "app/widgets/login/loginPage2.h"
#include "app/widgets/myPhone/extensionsGridView.h"
#include "app/widgets/myPhone/pbxCDRPage.h"
#include "app/widgets/mySipAccount/qvUsersPage.h"
#include "app/zeph_kit_core/components/buttons/zk_buttons.h"
#include "sim/central/central_actions.h"
#include "sim/core/fault_modes.h"
#include "sim/pbx/pbx_server.h"
#include "tests/kit1/kit_test_util.h"
#include "tests/lists/listsFixture.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_main.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>

using namespace std::chrono_literals;
using liststest::waitFor;

using sim::faultAnswer;

// rows_data pairs each fault mode with each endpoint name, and rows picks the helper for that
// name. A helper arms the fault, opens the page and returns the texts it saw. What goes wrong on
// the way is returned as a text in round brackets, so the row's comparison fails and prints the
// reason.
class TestFaultRows final : public QObject {
    Q_OBJECT

    std::unique_ptr<liststest::ListsFixture> _f;
    // The users page of the row under way, for its Try again after the paint check.
    QPointer<QvUsersPage> _usersPage;

    // Usable only between init and cleanup; outside them _f is null.
    sim::Simulator &sim() { return *_f->pbx->sim; }
    sim::PbxServer *a() { return _f->pbx->a; }

    // The snack bar's texts once one has come (and nothing else for a moment).
    QStringList snacksShown()
    {
        // The wait's result is not looked at: with no snack bar in time the list comes back empty
        // and the row's comparison fails. A second snack bar within the quiet time is in the list
        // too, and fails the row likewise.
        waitFor([&] { return !_f->snacks.isEmpty(); });
        testsupport::expectQuietFor(100ms);
        return _f->snacks;
    }

    // Faults one type of PBX request and leaves the others to the simulator, so the page gets as
    // far as the request under test. The function stays in place after this call, hence its copies
    // of type and answer, until usersTryAgainLoads or cleanup clears it.
    void faultOnPbxRequest(const QString &type, const QString &fault)
    {
        const sim::Response answer = faultAnswer(fault);
        a()->answerInstead = [type, answer](const Json &request) -> std::optional<sim::Response> {
            if (sim::textOf(request, "type") == type)
                return answer;
            return std::nullopt;
        };
    }

    QStringList signIn(const QString &fault)
    {
        // Armed before the page exists, so no request can slip through to a healthy answer.
        sim().api().answerAlways("POST", QStringLiteral("/api/account"), faultAnswer(fault));
        auto *page = new LoginPage2();
        _f->show(page, QSize(1280, 720));
        auto *user = page->findChild<QLineEdit *>(QStringLiteral("loginUsername"));
        auto *password = page->findChild<QLineEdit *>(QStringLiteral("loginPassword"));
        user->setText(QStringLiteral("ann"));
        password->setText(QStringLiteral("ann-password"));
        page->findChild<QPushButton *>(QStringLiteral("continueButton"))->click();
        // The fields are read only after the failure has been shown, since the handling of the
        // answer is what could empty them.
        QStringList shown = snacksShown();
        // What the user typed stays for another try.
        if (user->text() != QLatin1String("ann") || password->text() != QLatin1String("ann-password"))
            shown << QStringLiteral("(the fields were emptied)");
        return shown;
    }

    QStringList passwordReset(const QString &fault)
    {
        sim().api().answerAlways("POST", QStringLiteral("/api/pwdreset"), faultAnswer(fault));
        // pageResult opens the page itself, so the fixture is given an empty widget first, to have
        // a window up.
        _f->show(new QWidget(), QSize(1280, 720));
        auto *page = new PwdResetPage();
        auto closed = pageResult::open(page);
        page->emailField()->setText(QStringLiteral("ann"));
        kittest::tap(page->mainButton());
        QStringList shown = snacksShown();
        // Three things must hold after the refusal: still the first step, the name still in its
        // field, and the page no longer busy, so that the user can try again.
        if (page->step() != 0 || page->emailField()->text() != QLatin1String("ann") || page->isBusy())
            shown << QStringLiteral("(the page moved on or stays busy)");
        return shown;
    }

    // Nothing is tapped here: opening the page is enough to send the request. Its result is a
    // message on the page and not a snack bar, so the helper waits for that text to be filled.
    QStringList verifyEmail(const QString &fault)
    {
        sim().api().answerAlways("POST", QStringLiteral("/api/account"), faultAnswer(fault));
        _f->show(new QWidget(), QSize(1280, 720));
        auto *page = new VerifyEmailPage(QStringLiteral("ann@example.test"));
        auto closed = pageResult::open(page);
        waitFor([&] { return !page->message().isEmpty(); });
        return {page->message()};
    }

    QStringList accountLoad(const QString &fault)
    {
        sim().api().answerAlways("POST", QStringLiteral("/api/account"), faultAnswer(fault));
        auto *page = new MyAccountEditPage();
        _f->show(page, QSize(1280, 720));
        // Loading ends on failure as well, so this wait is over for every fault; the label is
        // looked up only then.
        waitFor([&] { return !page->isLoading(); });
        auto *text = page->findChild<QLabel *>(QStringLiteral("accountErrorText"));
        // 43 is the length of "There was an error processing your request.", the text in the
        // table. Whatever follows it on the card is left out of the comparison.
        return {text && text->isVisible() ? text->text().left(43) : QStringLiteral("(no error card)")};
    }

    // Unlike accountLoad, this needs a healthy first load, so the fault is armed only once the
    // editor is filled, and for the update action alone. Arming the whole of /api/account would
    // also break the reload that follows an unanswered update.
    QStringList accountUpdate(const QString &fault)
    {
        auto *page = new MyAccountEditPage();
        _f->show(page, QSize(1280, 720));
        if (!waitFor([&] { return !page->isLoading() && !page->hasError(); }))
            return {QStringLiteral("(the editor did not load)")};
        // The update's answer only: a reload after it reaches the service.
        sim().state<sim::CentralActions>().answerInstead(QStringLiteral("account"),
                                                         QStringLiteral("POST_UPDATE_MYACCOUNT"), faultAnswer(fault));
        // The name must differ from the one the service holds; otherwise a reload could not be
        // told from a field left alone.
        page->field(QStringLiteral("First Name"))->setText(QStringLiteral("Anna"));
        kittest::tap(page->continueButton());
        // Two snack bars are due, "Processing Data" and then the outcome. snacksShown would not
        // do: it stops 100 ms after the first, while an unanswered update reports only when the
        // 300 ms time-out has passed.
        waitFor([&] { return _f->snacks.size() >= 2; });
        // The reload is a request of its own and may end after the second snack bar, so its effect
        // on the field is awaited before the field is judged.
        if (sim::faultSendsNoAnswer(fault))
            waitFor([&] { return page->field(QStringLiteral("First Name"))->text() != QLatin1String("Anna"); });
        testsupport::expectQuietFor(100ms);
        QStringList shown = _f->snacks;
        // A refusal or an answer leaves what the user typed; no answer in
        // time reloads what the service holds (it stored nothing here).
        const bool typed = page->field(QStringLiteral("First Name"))->text() == QLatin1String("Anna");
        if (sim::faultSendsNoAnswer(fault) && typed)
            shown << QStringLiteral("(the account was not reloaded)");
        if (!sim::faultSendsNoAnswer(fault) && !typed)
            shown << QStringLiteral("(the field was reset)");
        return shown;
    }

    // Builds the join by hand with the simulator's own keys, so that the fault on /join is what
    // makes it fail. The join is entered in Globals under its host name and awaited before the
    // page is made; the page itself is given no join.
    QStringList pbxJoin(const QString &fault)
    {
        a()->http().answerAlways("POST", QStringLiteral("/join"), faultAnswer(fault));
        auto join = std::make_shared<SipJoinModel>(a()->host(), QStringLiteral("APPROVED"));
        join->kiv_key = a()->kivKey;
        join->kiv_iv = a()->kivIv;
        join->apikey = a()->apiKey;
        Globals::sip_joins.insert(join->hostname, join);
        testsupport::await(join->join(QStringLiteral("from the fault rows:"), false), "the join");
        auto *page = new ExtensionsGridView();
        _f->show(page);
        auto *text = page->noJoinCard()->findChild<QLabel *>(QStringLiteral("noJoinText"));
        // The label can be there before it holds the failure, so the wait is for its opening words
        // as well as for its being visible.
        waitFor([&] { return text->isVisible() && text->text().startsWith(QLatin1String("Could not")); });
        // The simulated PBX's host is put back to a placeholder, as the table can't name it in
        // advance.
        return {text->isVisible() ? text->text().replace(a()->host(), QStringLiteral("<host>"))
                                  : QStringLiteral("(no card)")};
    }

    // The join comes first and the fault second, so only the directory request fails and the page
    // has a PBX to ask.
    QStringList directory(const QString &fault)
    {
        _f->addJoin(a(), true);
        faultOnPbxRequest(QStringLiteral("MORE_MYCONTACT_EXTENSIONS"), fault);
        _f->show(new ExtensionsGridView());
        return snacksShown();
    }

    // The users of a PBX: a card with the word and "Try again", which loads
    // the list once the PBX answers again.
    QStringList users(const QString &fault)
    {
        const std::shared_ptr<SipJoinModel> join = _f->addJoin(a(), true);
        faultOnPbxRequest(QStringLiteral("MORE_USERS"), fault);
        auto *page = new QvUsersPage(join, nullptr);
        _f->show(page);
        // The card does not exist until the load fails, so the pointer is tested before its
        // visibility.
        if (!waitFor([&] { return page->loadFailedCard() && page->loadFailedCard()->isVisible(); }))
            return {QStringLiteral("(no card)")};
        // Kept for later because rows must see the card painted before Try again removes it. A
        // QPointer turns null when the page is destroyed, so none is left dangling between rows.
        _usersPage = page;
        return {page->loadFailedCard()->findChild<QLabel *>(QStringLiteral("usersLoadFailedText"))->text()};
    }

    // After the users' failure card is seen painted: Try again loads the list
    // once the PBX answers again, and the card goes (this PBX lists nobody).
    bool usersTryAgainLoads()
    {
        // Cleared before the tap, or the new request would meet the same fault and the card would
        // stay.
        a()->answerInstead = nullptr;
        kittest::tap(_usersPage->loadFailedCard()->findChild<ZKButton *>(QStringLiteral("usersTryAgain"))->button());
        return waitFor([&] { return !_usersPage->loadFailedCard(); });
    }

    // Also what rows runs for an endpoint name it does not know, since this is its last branch.
    QStringList callRecords(const QString &fault)
    {
        _f->addJoin(a(), true);
        faultOnPbxRequest(QStringLiteral("CDR_MORE"), fault);
        _f->show(new PBXCDRPage(QStringLiteral("101")), QSize(600, 800));
        return snacksShown();
    }

private Q_SLOTS:
    // Each row gets a new fixture, so no armed answer, join or snack bar is carried into the next.
    // The time-outs are the client's globals and are set again each time, after the fixture has
    // started. They must stay above the 100 ms quiet time's scale yet short, as each silent row
    // waits one out.
    void init()
    {
        _f = std::make_unique<liststest::ListsFixture>();
        QVERIFY(_f->start());
        _f->addCentralAccount();
        common::accountTimeout = 300ms;
        common::httpApiTimeout = 300ms;
        common::pbxApiTimeout = 300ms;
    }

    // The hook is cleared while the PBX still exists; after the reset, a() would go through a null
    // _f.
    void cleanup()
    {
        a()->answerInstead = nullptr;
        _f.reset();
    }

    // The fault modes come from the simulator, so a mode added there gets a row for each endpoint
    // without a change here. It then takes the last branch of each choice below, unless it is
    // "500" or sends no answer.
    void rows_data()
    {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QStringList>("shown");
        const QString loginFailed = QStringLiteral("Login failed!, Please try again.");
        const QString unreadable = QStringLiteral("Error: The server's answer could not be read.");
        const QString silent = QStringLiteral("Error: The server did not answer.");
        const QString processing = QStringLiteral("Processing Data");
        for (const QString &fault : sim::faultModes()) {
            // Tags a row with endpoint and fault, as in "sign-in, 500". rows later makes the
            // picture's name from that tag, so tags have to stay distinct.
            const auto row = [&](const char *endpoint, const QStringList &shown) {
                QTest::addRow("%s, %s", endpoint, qPrintable(fault)) << QString::fromLatin1(endpoint) << fault << shown;
            };
            // One text whatever the fault: sign-in does not tell a refusal from silence.
            row("sign-in", {loginFailed});
            // Three outcomes: a 500 shows its status, a fault without an answer shows the time-out
            // text, and anything else counts as an answer that could not be read.
            row("password reset", {fault == QLatin1String("500")    ? QStringLiteral("500 Failed!")
                                   : sim::faultSendsNoAnswer(fault) ? silent
                                                                    : unreadable});
            // Only a 500 is told apart here; silence and an unreadable answer share the other
            // text.
            row("e-mail verification",
                {fault == QLatin1String("500") ? emailVerification::sorryText() : emailVerification::failedText()});
            row("account load", {QStringLiteral("There was an error processing your request.")});
            // A 200 is the service's word that it stored the edit, whatever its body.
            row("account update",
                {processing, fault == QLatin1String("500") ? QStringLiteral("Update failed!")
                             : sim::faultSendsNoAnswer(fault)
                                 ? QStringLiteral("No answer from the server in time: showing what it holds")
                                 : QStringLiteral("Update success!")});
            // The placeholder matches what pbxJoin and the label search in rows put in place of
            // the real host.
            row("PBX join", {QStringLiteral("Could not connect to <host>. Tap Try again to connect again.")});
            row("PBX directory", {QStringLiteral("The directory could not be loaded.")});
            row("PBX call records", {QStringLiteral("The call records could not be loaded.")});
            row("PBX users", {QStringLiteral("The users could not be loaded.")});
        }
    }
    void rows()
    {
        QFETCH(QString, endpoint);
        QFETCH(QString, fault);
        QFETCH(QStringList, shown);
        QStringList seen;
        if (endpoint == QLatin1String("sign-in"))
            seen = signIn(fault);
        else if (endpoint == QLatin1String("password reset"))
            seen = passwordReset(fault);
        else if (endpoint == QLatin1String("e-mail verification"))
            seen = verifyEmail(fault);
        else if (endpoint == QLatin1String("account load"))
            seen = accountLoad(fault);
        else if (endpoint == QLatin1String("account update"))
            seen = accountUpdate(fault);
        else if (endpoint == QLatin1String("PBX join"))
            seen = pbxJoin(fault);
        else if (endpoint == QLatin1String("PBX directory"))
            seen = directory(fault);
        else if (endpoint == QLatin1String("PBX users"))
            seen = users(fault);
        else
            seen = callRecords(fault);
        // Joined into one string, so number and order count too: a refused update must read
        // "Processing Data | Update failed!". A failure then prints both whole texts.
        QCOMPARE(seen.join(QLatin1String(" | ")), shown.join(QLatin1String(" | ")));
        // The last of the words is painted on the window: a label shown in it
        // holds them, and the window's picture changes where it is hidden.
        QLabel *holder = nullptr;
        // Looks for the last text only, which for an update is the outcome and not "Processing
        // Data". Containing it is enough, as the account's error card may say more than the table
        // does. If several visible labels match, the last one found is used.
        for (QLabel *label : _f->window->findChildren<QLabel *>()) {
            if (label->isVisible() &&
                label->text().replace(a()->host(), QStringLiteral("<host>")).contains(shown.last()))
                holder = label;
        }
        QVERIFY2(holder, qPrintable(QStringLiteral("no label shows \"%1\"").arg(shown.last())));
        // Each run of other characters becomes one underscore, fit for a file name: "sign-in, 500"
        // gives "fault_row_sign_in_500".
        const QString name = QStringLiteral("fault_row_") +
                             QString::fromLatin1(QTest::currentDataTag())
                                 .replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("_"));
        QVERIFY2(kittest::countPaintedBy(_f->window.get(), holder, name) > 20, "the words are not painted");
        // Has to come after the paint check, because a successful Try again removes the card that
        // holds the words.
        if (endpoint == QLatin1String("PBX users"))
            QVERIFY2(usersTryAgainLoads(), "Try again did not load the list");
    }
};

QUORVEL_TEST_MAIN(TestFaultRows)
#include "tst_fault_rows.moc"
