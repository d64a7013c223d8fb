// The sign-in page against the simulator over TLS: the answers of
// "authenticate" (scripted), what the request carries, the success steps,
// the pages opened over the sign-in page and the time-out.
#include "app/globals/bus_actions.h"
#include "app/globals/globals.h"
#include "app/models/loginModel.h"
#include "app/models/sessionModel.h"
#include "app/ui/pageResult.h"
#include "app/widgets/account/pwdResetPage.h"
#include "app/widgets/account/verifyEmailPage.h"
#include "app/widgets/login/loginPage2.h"
#include "app/zeph_kit_core/components/loader/busy_cover.h"
#include "app/zeph_kit_core/helper/navigation_service.h"
#include "platform/network/fake_network.h"
#include "platform/prefs/fake_preferences.h"
#include "sim/core/simulator.h"
#include "tests/kit1/kit_test_util.h"
#include "tests/signin/signin_fixture.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_main.h"

#include <QLineEdit>
#include <QPushButton>

using namespace std::chrono_literals;

using signintest::Fixture;

namespace {

const QString kPassword = QStringLiteral(" pw-3f9a secret ");
const QString kSessionId = QStringLiteral("sess-8c1d-0f2a-secret");
const QString kOldToken = QStringLiteral("tok-51e2-old-secret");
const QString kNewToken = QStringLiteral("tok-77b9-new-secret");

Json successAnswer()
{
    return Json{{"sessionId", ss(kSessionId)},
                {"expire", 3600},
                {"user", {{"username", "ann"}}},
                {"device", {{"id", "dev-7d3c"}, {"type", "windows"}}}};
}

} // namespace

class TestSigninPage final : public QObject {
    Q_OBJECT
private:
    Fixture f;

    void answer(const Json &body, int status)
    {
        f.sim().api().answerOnce("POST", QStringLiteral("/api/account"), sim::Response::json(body, status));
    }

    void signIn(const QString &name = QStringLiteral("ann"), const QString &password = kPassword)
    {
        f.type("loginUsername", name);
        f.type("loginPassword", password);
        f.click("continueButton");
    }

    bool loggedInPosted() const { return f.mainMessages.contains(QStringLiteral("action=main_loggedin")); }

private Q_SLOTS:
    void initTestCase() { f.secrets << kPassword.trimmed() << kSessionId << kOldToken << kNewToken; }
    void init() { f.start(); }
    void cleanup() { f.stop(); }

    void cleanupTestCase()
    {
        const QString found = f.scan();
        QVERIFY2(found.isEmpty(), qPrintable(found));
    }

    void statusTable_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("snack");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("verifies");
        const QByteArray ok = dumpJson(successAnswer());
        QTest::newRow("200 signs in") << 200 << ok << QString() << true << false;
        QTest::newRow("401 with email: verification page")
            << 401 << QByteArray(R"({"email":"ann@quorvel.invalid"})") << QString() << false << true;
        QTest::newRow("401 without email: nothing")
            << 401 << QByteArray(R"({"message":"verify"})") << QString() << false << false;
        QTest::newRow("402 inactive") << 402 << QByteArray("{}")
                                      << QStringLiteral("Account is Inactive! Please contact customer service.")
                                      << false << false;
        QTest::newRow("501 wrong password") << 501 << QByteArray(R"({"message":"ignored"})")
                                            << QStringLiteral("Invalid username or password.") << false << false;
        QTest::newRow("504 no internet") << 504 << QByteArray("{}") << QStringLiteral("No internet!") << false << false;
        QTest::newRow("other with message") << 503 << QByteArray(R"({"message":"Down for maintenance"})")
                                            << QStringLiteral("Down for maintenance") << false << false;
        QTest::newRow("other without message")
            << 418 << QByteArray("{}") << QStringLiteral("Login failed!, Please try again.") << false << false;
        QTest::newRow("an answer that is no JSON")
            << 200 << QByteArray("<html>oops</html>") << QStringLiteral("Login failed!, Please try again.") << false
            << false;
    }
    void statusTable()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, snack);
        QFETCH(bool, signedIn);
        QFETCH(bool, verifies);
        f.sim().api().answerOnce("POST", QStringLiteral("/api/account"),
                                 sim::Response::bytes(body, QByteArrayLiteral("application/json"), status));
        signIn();
        const auto accountRequests = [this] {
            return f.sim().log().count(sim::servers::api, QStringLiteral("/api/account"));
        };
        QTRY_VERIFY(accountRequests() >= 1);
        if (signedIn) {
            QTRY_VERIFY(loggedInPosted());
            QVERIFY(Globals::login.loggedIn);
            QCOMPARE(Globals::session->sessionId, kSessionId);
        } else if (verifies) {
            QTRY_COMPARE(f.navigator()->depth(), 2);
            auto *verify = qobject_cast<VerifyEmailPage *>(f.navigator()->topRoute());
            QVERIFY(verify);
            QCOMPARE(verify->emailaddress(), QStringLiteral("ann@quorvel.invalid"));
        } else if (!snack.isEmpty()) {
            QTRY_COMPARE(f.snacks, QStringList{snack});
        }
        testsupport::expectQuietFor(50ms);
        QCOMPARE(f.snacks, snack.isEmpty() ? QStringList() : QStringList{snack});
        QCOMPARE(loggedInPosted(), signedIn);
        QCOMPARE(f.navigator()->depth(), verifies ? 2 : 1);
        // The sign-in alone; the verification page asks for a code of its own as it opens.
        QTRY_COMPARE(accountRequests(), verifies ? 2 : 1);
        QCOMPARE(f.page()->authState(), AuthState::login);
        // Refusals leave the form as it was.
        QCOMPARE(f.edit("loginUsername")->text(), QStringLiteral("ann"));
        QCOMPARE(f.edit("loginPassword")->text(), kPassword);
    }

    void offlineSendsNothing()
    {
        Globals::connectivityResult = platform::ConnectivityResult::none;
        signIn();
        QTRY_COMPARE(f.snacks, QStringList{QStringLiteral("Login failed!, Please try again.")});
        QVERIFY(f.printed().contains(QStringLiteral("authenticate(). No connectivity!")));
        QCOMPARE(f.sim().log().entries().size(), std::size_t(0));
    }

    void emptyFields_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::newRow("no user name") << QString() << kPassword;
        QTest::newRow("user name of blanks") << QStringLiteral("   ") << kPassword;
        QTest::newRow("no password") << QStringLiteral("ann") << QString();
        QTest::newRow("password of blanks") << QStringLiteral("ann") << QStringLiteral("    ");
    }
    void emptyFields()
    {
        QFETCH(QString, name);
        QFETCH(QString, password);
        signIn(name, password);
        QVERIFY(f.snacks.isEmpty()); // shown on the next turn
        QTRY_COMPARE(f.snacks, QStringList{QStringLiteral("Invalid username or password")});
        testsupport::expectQuietFor(50ms);
        QCOMPARE(f.sim().log().entries().size(), std::size_t(0));
        // The password is never trimmed, not even in its field.
        QCOMPARE(f.edit("loginPassword")->text(), password);
    }

    void requestCarries_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("kept");
        QTest::newRow("user name with blanks around it")
            << QStringLiteral("  ann  ") << QStringLiteral("ann") << QStringLiteral("ann");
        QTest::newRow("e-mail address as user name")
            << QStringLiteral(" ann@quorvel.invalid") << QStringLiteral("ann@quorvel.invalid") << QString();
    }
    void requestCarries()
    {
        QFETCH(QString, typed);
        QFETCH(QString, sent);
        QFETCH(QString, kept);
        answer(Json{{"message", "no"}}, 501);
        signIn(typed);
        QTRY_COMPARE(f.accountRequests(QStringLiteral("authenticate")).size(), std::size_t(1));
        QCOMPARE(f.edit("loginUsername")->text(), sent);
        const Json user = f.accountRequests().front()["data"]["user"];
        QCOMPARE(qs(user["username"].get<std::string>()), sent);
        QCOMPARE(qs(user["email"].get<std::string>()), sent);
        QCOMPARE(qs(user["password"].get<std::string>()), kPassword); // as typed, blanks and all
        QCOMPARE(Globals::login.username, kept);
        QCOMPARE(Globals::login.password, kPassword);
        QTRY_COMPARE(f.snacks.size(), 1);
    }

    void successSteps()
    {
        Globals::login.logintoken = kOldToken;
        Json body = successAnswer();
        body["defaultjoinhostname"] = "pbx.quorvel.invalid";
        body["ble_scans"] = Json::array({255, 16, 0});
        body["logintoken"] = ss(kNewToken);
        answer(body, 200);
        signIn();
        QTRY_VERIFY(loggedInPosted());
        const QStringList lines = f.printed();
        const auto success = lines.lastIndexOf(QStringLiteral("Login success!"));
        const auto hex = lines.lastIndexOf(QStringLiteral("Hex list: [0xff, 0x10, 0x0]"));
        QVERIFY2(success >= 0 && hex > success, qPrintable(lines.join('\n')));
        QCOMPARE(Globals::defaultJoinHostname, QStringLiteral("pbx.quorvel.invalid"));
        QCOMPARE(Globals::ble_scans, (std::vector<int>{255, 16, 0}));
        QCOMPARE(Globals::session->sessionId, kSessionId);
        QCOMPARE(Globals::session->expire.value(), 3600);
        QVERIFY(Globals::session->loaded);
        QVERIFY(f.prefs()->secrets.value(QStringLiteral("session")).contains(kSessionId));
        QVERIFY(Globals::login.loggedIn);
        QCOMPARE(Globals::login.logintoken, kNewToken);
        QCOMPARE(f.prefs()->secrets.value(QStringLiteral("login")), kNewToken);
        QVERIFY(f.snacks.isEmpty());
    }

    void loginToken_data()
    {
        QTest::addColumn<bool>("sendToken");
        QTest::newRow("absent") << false;
        QTest::newRow("equal") << true;
    }
    void loginToken()
    {
        // A stored value that differs from the held token shows any write.
        QFETCH(bool, sendToken);
        Globals::login.logintoken = kOldToken;
        f.prefs()->secrets.insert(QStringLiteral("login"), QStringLiteral("stored-marker"));
        Json body = successAnswer();
        if (sendToken)
            body["logintoken"] = ss(kOldToken);
        answer(body, 200);
        signIn();
        QTRY_VERIFY(loggedInPosted());
        QCOMPARE(Globals::login.logintoken, kOldToken);
        QCOMPARE(f.prefs()->secrets.value(QStringLiteral("login")), QStringLiteral("stored-marker"));
        QVERIFY(f.prefs()->secrets.value(QStringLiteral("session")).contains(kSessionId));
    }

    void wrongTypeEndsQuietly_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("expire as text") << QByteArray("expire") << QByteArray(R"("3600")");
        QTest::newRow("expire absent") << QByteArray("expire") << QByteArray();
        QTest::newRow("defaultjoinhostname a number") << QByteArray("defaultjoinhostname") << QByteArray("7");
        QTest::newRow("ble_scans not a list") << QByteArray("ble_scans") << QByteArray("7");
        QTest::newRow("ble_scans with a text") << QByteArray("ble_scans") << QByteArray(R"([1,"2"])");
    }
    void wrongTypeEndsQuietly()
    {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, value);
        Json body = successAnswer();
        body["logintoken"] = ss(kNewToken);
        if (value.isEmpty())
            body.erase(key.toStdString());
        else
            body[key.toStdString()] = Json::parse(value.toStdString());
        answer(body, 200);
        signIn();
        QTRY_VERIFY(f.printed().contains(QStringLiteral("Login success!")));
        testsupport::expectQuietFor(100ms);
        QVERIFY(!loggedInPosted());
        QVERIFY(!Globals::login.loggedIn);
        QVERIFY(Globals::session->sessionId.isEmpty());
        QVERIFY(Globals::defaultJoinHostname.isEmpty());
        QVERIFY(Globals::ble_scans.empty());
        QVERIFY(!f.prefs()->secrets.contains(QStringLiteral("session")));
        QVERIFY(!f.prefs()->secrets.contains(QStringLiteral("login")));
        QVERIFY(f.snacks.isEmpty());
    }

    void verificationPageResult_data()
    {
        QTest::addColumn<bool>("withResult");
        QTest::newRow("closed with a result: signs in again") << true;
        QTest::newRow("closed by going back: nothing more") << false;
    }
    void verificationPageResult()
    {
        QFETCH(bool, withResult);
        answer(Json{{"email", "ann@quorvel.invalid"}}, 401);
        // The verification page has a code sent as it opens.
        answer(Json::object(), 200);
        answer(successAnswer(), 200);
        signIn();
        QTRY_COMPARE(f.navigator()->depth(), 2);
        QWidget *verify = f.navigator()->topRoute();
        QTRY_COMPARE(f.accountRequests(QStringLiteral("VERIFY_EMAIL")).size(), std::size_t(1));
        if (withResult)
            pageResult::close(verify, QStringLiteral("reload"));
        else
            NavigationService::instance().goBack();
        QTRY_COMPARE(f.navigator()->depth(), 1);
        if (withResult) {
            QTRY_VERIFY(loggedInPosted());
            QCOMPARE(f.accountRequests(QStringLiteral("authenticate")).size(), std::size_t(2));
        } else {
            testsupport::expectQuietFor(100ms);
            QCOMPARE(f.accountRequests(QStringLiteral("authenticate")).size(), std::size_t(1));
            QVERIFY(!loggedInPosted());
        }
    }

    void forgotPasswordRefills()
    {
        f.type("loginUsername", QStringLiteral("typed"));
        f.type("loginPassword", QStringLiteral("typed"));
        f.click("forgotPasswordLink");
        QTRY_COMPARE(f.navigator()->depth(), 2);
        QVERIFY(qobject_cast<PwdResetPage *>(f.navigator()->topRoute()));
        // What the reset page leaves in the login record, even when it changed nothing.
        Globals::login.username = QStringLiteral("reset.user");
        Globals::login.password = kPassword;
        QPushButton *cancel = f.navigator()->topRoute()->findChild<QPushButton *>(QStringLiteral("cancelButton"));
        QVERIFY(cancel);
        cancel->click();
        QTRY_COMPARE(f.edit("loginUsername")->text(), QStringLiteral("reset.user"));
        QCOMPARE(f.edit("loginPassword")->text(), kPassword);
        QCOMPARE(f.navigator()->depth(), 1);
    }

    void noAnswerIsATimeout()
    {
        f.sim().api().answerOnce("POST", QStringLiteral("/api/account"), sim::Response::stall());
        signIn();
        QTRY_COMPARE_WITH_TIMEOUT(f.snacks, QStringList{QStringLiteral("Login failed!, Please try again.")}, 5000);
        QVERIFY(f.printed().contains(QStringLiteral("authenticate() error: no answer within the time-out")));
    }

    void everyPressIsARequest()
    {
        answer(Json::object(), 418);
        answer(Json::object(), 418);
        f.type("loginUsername", QStringLiteral("ann"));
        f.type("loginPassword", kPassword);
        f.click("continueButton");
        f.click("continueButton");
        QTRY_COMPARE(f.snacks.size(), 2);
        QCOMPARE(f.accountRequests(QStringLiteral("authenticate")).size(), std::size_t(2));
    }

    // A held-back answer: "Continue" shows the kit's busy dots, painted over
    // it, and stays pressable (every press is a request); the answer ends it.
    void theWaitShowsOnContinue()
    {
        f.sim().api().answerOnce("POST", QStringLiteral("/api/account"),
                                 sim::Response::json(successAnswer(), 200).after(900ms));
        QWidget *window = f.page()->window();
        window->resize(1280, 720);
        signIn();
        QPushButton *button = f.button("continueButton");
        QTRY_VERIFY2(ZKBusyCover::of(button) && ZKBusyCover::of(button)->isVisible(), "no busy dots on Continue");
        QVERIFY2(kittest::countPaintedBy(window, ZKBusyCover::of(button), QStringLiteral("signin_busy")) > 200,
                 "the busy cover is not painted");
        QVERIFY(button->isEnabled());
        QVERIFY(!loggedInPosted());
        QTRY_VERIFY_WITH_TIMEOUT(loggedInPosted(), 5000);
        QTRY_VERIFY(!ZKBusyCover::of(button));
    }

    // Enter or the keypad's Enter in either field signs in as the button does.
    void enterSubmits_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("key");
        QTest::newRow("Enter in the user name") << QStringLiteral("loginUsername") << int(Qt::Key_Return);
        QTest::newRow("Enter in the password") << QStringLiteral("loginPassword") << int(Qt::Key_Return);
        QTest::newRow("keypad Enter in the password") << QStringLiteral("loginPassword") << int(Qt::Key_Enter);
    }
    void enterSubmits()
    {
        QFETCH(QString, field);
        QFETCH(int, key);
        answer(successAnswer(), 200);
        f.type("loginUsername", QStringLiteral("ann"));
        f.type("loginPassword", kPassword);
        QTest::keyClick(f.edit(field.toLatin1().constData()), Qt::Key(key));
        QTRY_VERIFY(loggedInPosted());
        QCOMPARE(f.accountRequests(QStringLiteral("authenticate")).size(), std::size_t(1));
        const Json user = f.accountRequests().front()["data"]["user"];
        QCOMPARE(qs(user["password"].get<std::string>()), kPassword);
    }

    void formAndControls()
    {
        f.type("loginPassword", QStringLiteral("abc"));
        QCOMPARE(f.edit("loginPassword")->displayText(), QStringLiteral("•••"));
        QCOMPARE(f.edit("loginUsername")->placeholderText(), QStringLiteral("Username or Email"));
        QCOMPARE(f.button("appleButton")->text(), QStringLiteral("Login with Apple"));
        QCOMPARE(f.button("googleButton")->text(), QStringLiteral("Login with Google"));
        QVERIFY(f.page()->findChild<QWidget *>(QStringLiteral("loginPanel"))->isVisible());
        // A press on "Register" shows the sign-up form; "Login" brings the form back.
        f.click("registerLink");
        QTRY_VERIFY(f.page()->findChild<QWidget *>(QStringLiteral("signupPanel"))->isVisible());
        QVERIFY(!f.page()->findChild<QWidget *>(QStringLiteral("loginPanel"))->isVisible());
        const auto controls = f.page()->findChildren<QWidget *>();
        for (QWidget *w : controls)
            QVERIFY2(w->isEnabled(), qPrintable(w->objectName()));
        f.click("signupLoginLink");
        QTRY_VERIFY(f.page()->findChild<QWidget *>(QStringLiteral("loginPanel"))->isVisible());
        QCOMPARE(f.edit("loginPassword")->text(), QStringLiteral("abc"));
    }

    void emailPattern_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << QStringLiteral("ann@quorvel.invalid") << true;
        QTest::newRow("no dot in domain") << QStringLiteral("ann@localhost") << true;
        QTest::newRow("every local character") << QStringLiteral("a.!#$%&'*+/=?^_`{|}~-z@x.io") << true;
        QTest::newRow("user name") << QStringLiteral("ann") << false;
        QTest::newRow("two at signs") << QStringLiteral("a@b@c") << false;
        QTest::newRow("label starting with a hyphen") << QStringLiteral("a@-b.com") << false;
        QTest::newRow("label ending with a hyphen") << QStringLiteral("a@b-.com") << false;
        QTest::newRow("empty label") << QStringLiteral("a@b..com") << false;
        QTest::newRow("label of 64") << QStringLiteral("a@") + QString(64, QLatin1Char('b')) << false;
        QTest::newRow("label of 63") << QStringLiteral("a@") + QString(63, QLatin1Char('b')) << true;
        QTest::newRow("a line break at the end") << QStringLiteral("a@b.com\n") << false;
        QTest::newRow("a blank") << QStringLiteral("a b@c.com") << false;
    }
    void emailPattern()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(LoginPage2::isValidEmail(text), valid);
    }
};

QUORVEL_TEST_MAIN(TestSigninPage)
#include "tst_signin_page.moc"
