// Sign-up and e-mail verification on the sign-in page, against the
// simulator's account service over TLS.
#include "app/globals/globals.h"
#include "app/models/loginModel.h"
#include "app/models/sessionModel.h"
#include "app/widgets/login/emailVerification.h"
#include "app/widgets/login/loginPage2.h"
#include "app/widgets/login/signupForm.h"
#include "app/zeph_kit_core/helper/focus_look.h"
#include "sim/central/accounts.h"
#include "sim/central/signup.h"
#include "sim/core/simulator.h"
#include "tests/kit1/kit_test_util.h"
#include "tests/signin/signin_fixture.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_main.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

using namespace std::chrono_literals;

using signintest::Fixture;

namespace {
// Blanks at both ends and inside, so that trimming or squeezing the password anywhere on its way
// shows up in the comparisons.
const QString kSignUpPassword = QStringLiteral("  sign up pw-6d0e  ");
}

// Takes the sign-in page through register form, code page and sign-in, and checks the page's
// state, its widgets and the requests the account service received. Most paths begin with
// fillSignup() or toVerification(), which go through the page's own controls, so the simulator
// ends up with a real account and code. Scripted answers take the place of the simulator's own
// where a refusal or an odd reply is wanted. A click leaves the page in its loading state at once,
// and the outcome is waited for.
class TestSigninSignup final : public QObject {
    Q_OBJECT
private:
    Fixture f;

    sim::CentralSignup &signup() { return f.sim().state<sim::CentralSignup>(); }
    // Reads the text of a hidden label too, so callers that care about the screen also ask
    // shown(). The label must exist in the page.
    QString label(const char *name) const { return f.page()->findChild<QLabel *>(QString::fromLatin1(name))->text(); }
    // A widget counts as visible only if its parents are, so one inside a form that is not on show
    // gives false.
    bool shown(const char *name) const
    {
        return f.page()->findChild<QWidget *>(QString::fromLatin1(name))->isVisible();
    }

    // The link is clicked first because it brings up the register form. The username has blanks
    // and a capital on purpose: " Ann Smith8 " must be sent as "annsmith8".
    void fillSignup(const QString &email, const QString &fullName = QStringLiteral("Ann Marie Smith"))
    {
        f.click("registerLink");
        f.type("signupFullName", fullName);
        f.type("signupUsername", QStringLiteral(" Ann Smith8 "));
        f.type("signupPassword", kSignUpPassword);
        f.type("signupEmail", email);
    }

    // A page in the verification view for the address, by a sign-up the server took.
    void toVerification(const QString &email = QStringLiteral("ann@quorvel.invalid"))
    {
        // The simulator itself takes this sign-up, so its account and code exist for the steps
        // that follow.
        fillSignup(email);
        f.click("createAccountButton");
        QTRY_COMPARE(f.page()->authState(), AuthState::emailVerify);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // As the program does.
        ZKFocusLook::install();
        // The trimmed password is part of the untrimmed one, so searching for it finds both forms
        // in the output.
        f.secrets << kSignUpPassword.trimmed();
    }
    void init() { f.start(); }
    // Tokens and session ids live in the simulator, so they are collected before it stops.
    void cleanup()
    {
        for (const sim::CentralAccounts::Account &a : f.sim().state<sim::CentralAccounts>().accounts)
            f.secrets << a.logintoken;
        f.secrets << f.sim().state<sim::CentralAccounts>().sessions.keys();
        f.stop();
    }
    void cleanupTestCase()
    {
        const QString found = f.scan();
        QVERIFY2(found.isEmpty(), qPrintable(found));
    }

    // The code page has a way back to the sign-up form, on screen and by
    // Escape: a mistyped address is mended there (the form kept it), and the
    // next sign-up leads to the code page again.
    void theCodePageLeadsBack_data()
    {
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("Back link") << false;
        QTest::newRow("Escape") << true;
    }
    void theCodePageLeadsBack()
    {
        QFETCH(bool, byEscape);
        toVerification(QStringLiteral("anne@quorvel.invalid"));
        QPushButton *back = f.button("verifyBackLink");
        QVERIFY(back);
        QTRY_VERIFY(back->isVisible());
        // Paints the whole page once in this view. grab() returns device pixels, so the sizes
        // agree at a pixel ratio of 1.
        QCOMPARE(f.page()->grab().size(), f.page()->size());
        if (byEscape) {
            // The key goes to the code field, where the user would be typing, so Escape must work
            // from inside it and not just on the page.
            f.edit("verifyCode")->setFocus();
            QTest::keyClick(f.edit("verifyCode"), Qt::Key_Escape);
        } else {
            QTest::mouseClick(back, Qt::LeftButton);
        }
        QTRY_COMPARE(f.page()->authState(), AuthState::signup);
        // The field is looked up again on each try and tested for null first, since it may not be
        // there at the moment the state changes.
        QTRY_VERIFY(f.edit("signupEmail") && f.edit("signupEmail")->isVisible());
        QCOMPARE(f.edit("signupEmail")->text(), QStringLiteral("anne@quorvel.invalid"));
    }

    void signUpVerifyAndSignIn()
    {
        fillSignup(QStringLiteral("  Ann@Quorvel.INVALID "));
        auto *menu = f.page()->findChild<QComboBox *>(QStringLiteral("signupCode"));
        QCOMPARE(menu->currentText(), QStringLiteral("USA +1"));
        // The part after the country is put straight in front of the number as typed, so "+44" and
        // "20 7946 0000" give "+4420 7946 0000", with the inner blanks kept.
        menu->setCurrentText(QStringLiteral("GBR +44"));
        f.type("signupPhone", QStringLiteral("20 7946 0000"));
        f.click("createAccountButton");
        // Read right after the click, before the event loop can bring an answer.
        QCOMPARE(f.page()->authState(), AuthState::loading);
        QTRY_COMPARE(f.page()->authState(), AuthState::emailVerify);

        QCOMPARE(signup().signups.size(), std::size_t(1));
        const Json sent = signup().signups.front();
        // The keys are compared as a list, so their order counts. It is not alphabetical, which
        // means the JSON type has to keep the order of insertion.
        QStringList keys;
        for (auto it = sent.begin(); it != sent.end(); ++it)
            keys << qs(it.key());
        QCOMPARE(keys, (QStringList{"username", "password", "email", "firstName", "lastName", "dob", "gender",
                                    "address", "phoneNumber", "imageUrl"}));
        // The form has no fields for dob, gender, address and imageUrl, but they are sent all the
        // same, with fixed values. The name is split at its first blank, and the password goes out
        // exactly as typed.
        const Json expected{{"username", "annsmith8"},
                            {"password", ss(kSignUpPassword)},
                            {"email", "ann@quorvel.invalid"},
                            {"firstName", "Ann"},
                            {"lastName", "Marie Smith"},
                            {"dob", ""},
                            {"gender", "F"},
                            {"address", ""},
                            {"phoneNumber", "+4420 7946 0000"},
                            {"imageUrl", ""}};
        QVERIFY2(sent == expected, sent.dump().c_str());
        // An accepted sign-up fills in the sign-in form with the cleaned username and the
        // untouched password. The sign-in after verification uses the same pair, so the user types
        // nothing again.
        QCOMPARE(f.edit("loginUsername")->text(), QStringLiteral("annsmith8"));
        QCOMPARE(f.edit("loginPassword")->text(), kSignUpPassword);
        QTRY_COMPARE(label("verifySentTo"), QStringLiteral("Verification code was sent to ann@quorvel.invalid."));

        // Before the address is verified the account answers 401 with it.
        const QString code = signup().codes.value(QStringLiteral("ann@quorvel.invalid"));
        // Looking up an unknown address gives an empty string, so the length also proves that a
        // code was made for this one.
        QCOMPARE(code.size(), 6);
        f.type("verifyCode", code);
        f.click("submitCodeButton");
        QTRY_VERIFY(f.mainMessages.contains(QStringLiteral("action=main_loggedin")));
        QCOMPARE(f.printed().count(QStringLiteral("Email verified!")), 1);
        const auto signIns = f.accountRequests(QStringLiteral("authenticate"));
        // The code alone leads to the sign-in: no sign-in button was pressed, and there must be
        // exactly one request.
        QCOMPARE(signIns.size(), std::size_t(1));
        QCOMPARE(qs(signIns[0]["data"]["user"]["password"].get<std::string>()), kSignUpPassword);
        QCOMPARE(qs(signIns[0]["data"]["user"]["username"].get<std::string>()), QStringLiteral("annsmith8"));
        QVERIFY(Globals::login.loggedIn);
        // A redraw in that state starts nothing more.
        f.page()->rebuild();
        // A request started by the redraw would reach the log a little later. Without the pause
        // the count would be read too early to see it.
        testsupport::expectQuietFor(100ms);
        QCOMPARE(f.accountRequests(QStringLiteral("authenticate")).size(), std::size_t(1));
        f.secrets << Globals::session->sessionId;
    }

    // Enter is the default action of the register form (from any of its
    // fields) and of the code page.
    void enterSubmits()
    {
        fillSignup(QStringLiteral("ann@quorvel.invalid"));
        // The phone field is the last one of the form and not a button, so Enter has to be handled
        // by the form as a whole.
        f.edit("signupPhone")->setFocus();
        // Return is the main key and Enter, used on the code page below, is the one on the number
        // pad. Qt tells them apart, so both are tried.
        QTest::keyClick(f.edit("signupPhone"), Qt::Key_Return);
        QTRY_COMPARE(f.page()->authState(), AuthState::emailVerify);
        QCOMPARE(signup().signups.size(), std::size_t(1));
        const QString code = signup().codes.value(QStringLiteral("ann@quorvel.invalid"));
        QCOMPARE(code.size(), 6);
        f.type("verifyCode", code);
        f.edit("verifyCode")->setFocus();
        QTest::keyClick(f.edit("verifyCode"), Qt::Key_Enter);
        QTRY_VERIFY(f.mainMessages.contains(QStringLiteral("action=main_loggedin")));
        f.secrets << Globals::session->sessionId;
    }

    // The sign-in form opens with its first field focused; Tab walks the
    // register form from the top down (Email right after Password).
    void formsByKeyboard()
    {
        f.page()->window()->activateWindow();
        // Qt reports no focus widget while none of the program's windows is active, so the focus
        // checks have to wait for this.
        QVERIFY(QTest::qWaitForWindowActive(f.page()->window()));
        QTRY_COMPARE(QApplication::focusWidget(), f.edit("loginUsername"));
        f.click("registerLink");
        QTRY_COMPARE(QApplication::focusWidget(), f.edit("signupFullName"));
        QStringList walked;
        // Eight steps from the full name field. The eye is a stop of its own between the password
        // and the e-mail address, and the last stop is the link back to sign-in.
        for (int i = 0; i < 8; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            walked << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(walked, (QStringList{"signupUsername", "signupPassword", "signupPasswordEye", "signupEmail",
                                      "signupCode", "signupPhone", "createAccountButton", "signupLoginLink"}));

        // The password's eye shows where the focus is, at 3:1 or more, and
        // is named for a screen reader.
        QWidget *eye = f.page()->findChild<QWidget *>(QStringLiteral("signupPasswordEye"));
        QWidget *window = f.page()->window();
        const QRect area(eye->mapTo(window, QPoint(0, 0)), eye->size());
        // Taken while the focus is still on the login link, where the walk ended, so the eye is
        // drawn without its focus look.
        const QImage before = window->grab().toImage();
        eye->setFocus(Qt::TabFocusReason);
        // The repaint after a focus change goes through the event loop. Without this call the
        // second picture could equal the first.
        QCoreApplication::processEvents();
        const QImage after = window->grab().toImage();
        // Limited to the eye's own rectangle, in window coordinates, so the link losing its focus
        // look at the same moment does not count.
        const double ratio = kittest::strongestContrastChange(before, after, area);
        QVERIFY2(ratio >= 3.0, qPrintable(QString::number(ratio)));
        QVERIFY(!QAccessible::queryAccessibleInterface(eye)->text(QAccessible::Name).trimmed().isEmpty());
        const QStringList nameless = kittest::namelessControls(f.page());
        QVERIFY2(nameless.isEmpty(), qPrintable(nameless.join(QLatin1Char('\n'))));
    }

    void unverifiedAccountIsAskedToVerify()
    {
        toVerification();
        // Signing in before verifying: the server's 401 names the address.
        f.page()->setAuthState(AuthState::login);
        // The accepted sign-up left the username and password in this form, so pressing the button
        // is enough.
        f.click("continueButton");
        // The home page and the page put on top of it make 2. The new page is recognised by its
        // class name, so its type is not needed here.
        QTRY_COMPARE(f.navigator()->depth(), 2);
        QVERIFY(f.navigator()->topRoute()->inherits("VerifyEmailPage"));
    }

    void emailCases_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sent"); // empty: refused
        QTest::newRow("no at sign") << QStringLiteral("ann.quorvel.invalid") << QString();
        // The rule counts what follows the at sign: "abc" has 3 characters and is refused, while
        // "abcd" in the next row has 4 and passes even without a dot.
        QTest::newRow("3 characters after the at sign") << QStringLiteral("ann@abc") << QString();
        QTest::newRow("4 characters, no dot") << QStringLiteral("ann@abcd") << QStringLiteral("ann@abcd");
        // The part after the signs is long enough, so the doubled sign alone must cause the
        // refusal.
        QTest::newRow("two at signs in a row") << QStringLiteral("ann@@abcd.com") << QString();
        QTest::newRow("capitals and blanks")
            << QStringLiteral("  Ann@Example.COM ") << QStringLiteral("ann@example.com");
        // A blank inside the address is taken out, not treated as an error.
        QTest::newRow("a blank inside") << QStringLiteral("ann @example.com") << QStringLiteral("ann@example.com");
    }
    void emailCases()
    {
        QFETCH(QString, typed);
        QFETCH(QString, sent);
        fillSignup(typed);
        f.click("createAccountButton");
        if (sent.isEmpty()) {
            // The refusal happens in the page, so the state is still the sign-up form right after
            // the click and does not pass through loading.
            QCOMPARE(f.page()->authState(), AuthState::signup);
            QTRY_VERIFY(shown("signupError"));
            QTRY_COMPARE(label("signupError"), QStringLiteral("Invalid email"));
            // Leaves time for a request that should not exist to reach the log before its absence
            // is checked.
            testsupport::expectQuietFor(50ms);
            QCOMPARE(f.accountRequests().size(), std::size_t(0));
        } else {
            QTRY_COMPARE(f.page()->authState(), AuthState::emailVerify);
            QCOMPARE(qs(signup().signups.front()["email"].get<std::string>()), sent);
        }
    }

    void nameSplit_data()
    {
        QTest::addColumn<QString>("fullName");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::newRow("one word") << QStringLiteral("Ann") << QStringLiteral("Ann") << QString();
        QTest::newRow("three words") << QStringLiteral("Ann Marie Smith") << QStringLiteral("Ann")
                                     << QStringLiteral("Marie Smith");
        // A run of blanks separates like a single one, and the outer ones are dropped, so the last
        // name starts at "Marie" without a blank in front.
        QTest::newRow("blanks around and between")
            << QStringLiteral("  Ann   Marie Smith ") << QStringLiteral("Ann") << QStringLiteral("Marie Smith");
        QTest::newRow("blanks only") << QStringLiteral("   ") << QString() << QString();
        // Finding the last name by removing the first one's text wherever it occurs would leave
        // nothing here. The split has to go by position.
        QTest::newRow("the first word again")
            << QStringLiteral("Ann Ann") << QStringLiteral("Ann") << QStringLiteral("Ann");
    }
    void nameSplit()
    {
        QFETCH(QString, fullName);
        QFETCH(QString, first);
        QFETCH(QString, last);
        const auto [firstName, lastName] = signupForm::splitFullName(fullName);
        QCOMPARE(firstName, first);
        QCOMPARE(lastName, last);
    }

    void dialingCodes()
    {
        const auto &codes = signupForm::dialingCodes();
        QCOMPARE(codes.size(), std::size_t(46));
        QCOMPARE(codes.front().label(), QStringLiteral("ARE +971"));
        QCOMPARE(codes.back().label(), QStringLiteral("ZAF +27"));
        // Takes the dialing code back out of a menu label: the country is cut off and the plus
        // sign stays.
        QCOMPARE(signupForm::codeOfLabel(QStringLiteral("GBR +44")), QStringLiteral("+44"));
        f.click("registerLink");
        auto *menu = f.page()->findChild<QComboBox *>(QStringLiteral("signupCode"));
        QCOMPARE(menu->count(), 46);
        // The menu starts at "USA +1", not at its first entry, "ARE +971".
        QCOMPARE(menu->currentText(), QStringLiteral("USA +1"));
        QCOMPARE(menu->width(), 120);
    }

    void refusedSignUp_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // An empty text means that no error line may be visible in the sign-up form.
        QTest::addColumn<QString>("errorLine");
        QTest::newRow("refused with a message")
            << 409 << QByteArray(R"({"message":"Taken"})") << QStringLiteral("Taken");
        QTest::newRow("refused without one") << 400 << QByteArray("{}") << QString();
        // A status of 200 is not enough. Without a username in the answer the sign-up counts as
        // refused, and so does the empty body in the next row.
        QTest::newRow("200 without username") << 200 << QByteArray(R"({"ok":true})") << QString();
        QTest::newRow("200 with an empty body") << 200 << QByteArray() << QString();
        QTest::newRow("not JSON") << 500 << QByteArray("<html>") << QString();
    }
    void refusedSignUp()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, errorLine);
        f.sim().api().answerOnce("POST", QStringLiteral("/api/account"),
                                 sim::Response::bytes(body, QByteArrayLiteral("application/json"), status));
        fillSignup(QStringLiteral("ann@quorvel.invalid"));
        f.click("createAccountButton");
        // A refused sign-up ends in the sign-in view, not in the form it came from, so the test
        // has to go back there to see the line.
        QTRY_COMPARE(f.page()->authState(), AuthState::login);
        // Just the body that cannot be parsed prints this line. The empty body is refused without
        // it.
        QCOMPARE(f.printed().filter(QStringLiteral("Request failed: ")).size(), body == "<html>" ? 1 : 0);
        // The line waits in the sign-up form.
        f.click("registerLink");
        QTRY_COMPARE(f.page()->authState(), AuthState::signup);
        QTRY_COMPARE(shown("signupError"), !errorLine.isEmpty());
        QTRY_COMPARE(label("signupError"), errorLine);
        // The sign-in form is filled in by an accepted sign-up alone.
        QVERIFY(f.edit("loginUsername")->text().isEmpty());
    }

    void verifyAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // The verify_state expected in the request: 1 sends the typed code, 0 asks for a new one.
        // It also decides which button the test presses.
        QTest::addColumn<int>("verifyState");
        QTest::addColumn<QString>("errorLine");
        QTest::addColumn<bool>("verified");
        const QString other = emailVerification::otherStatusText();
        const QString failed = emailVerification::failedText();
        QTest::newRow("200 to a code: verified") << 200 << QByteArray("{}") << 1 << QString() << true;
        QTest::newRow("200 with an empty body: verified") << 200 << QByteArray() << 1 << QString() << true;
        // The same status and body as in the first row, but the request was for a new code, so the
        // answer must not count as a verification.
        QTest::newRow("200 to a resend") << 200 << QByteArray("{}") << 0 << QString() << false;
        QTest::newRow("500 with a message")
            << 500 << QByteArray(R"({"message":"Wrong code"})") << 1 << QStringLiteral("Wrong code") << false;
        QTest::newRow("500 empty") << 500 << QByteArray() << 1 << QStringLiteral("433: Sorry. Please try again later.")
                                   << false;
        QTest::newRow("500 without message")
            << 500 << QByteArray("{}") << 1 << QStringLiteral("433: Sorry. Please try again later.") << false;
        QTest::newRow("another status") << 404 << QByteArray("{}") << 1 << other << false;
        // A page of HTML with status 200 must not pass for a verified address, although an empty
        // body with 200 does.
        QTest::newRow("200 with an HTML page")
            << 200 << QByteArray("<html><body>Hi</body></html>") << 1 << failed << false;
        QTest::newRow("500 that is no JSON") << 500 << QByteArray("oops") << 0 << failed << false;
        // The -1 is no status. It selects an answer that stalls, so the client's own time-out ends
        // the wait.
        QTest::newRow("no answer") << -1 << QByteArray() << 1 << failed << false;
    }
    void verifyAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, verifyState);
        QFETCH(QString, errorLine);
        QFETCH(bool, verified);
        toVerification();
        // Queued after toVerification(), since the sign-up posts to the same path and would
        // otherwise use this answer up.
        f.sim().api().answerOnce("POST", QStringLiteral("/api/account"),
                                 status < 0 ? sim::Response::stall()
                                            : sim::Response::bytes(body, QByteArrayLiteral("text/html"), status));
        // The page asks for a code as it opens, and again when a verified
        // sign-in brings it back: the button's request is the one after those.
        const std::size_t before = f.accountRequests(QStringLiteral("VERIFY_EMAIL")).size();
        if (verifyState == 1) {
            f.type("verifyCode", QStringLiteral("AB12CD"));
            f.click("submitCodeButton");
        } else {
            f.type("verifyCode", QStringLiteral("typed"));
            f.click("resendCodeButton");
            // The typed code goes as soon as a new one is asked for, before any answer, and the
            // request carries an empty verify_data.
            QVERIFY(f.edit("verifyCode")->text().isEmpty());
        }
        QCOMPARE(f.page()->authState(), AuthState::loading);
        if (verified) {
            // The automatic sign-in runs once (the simulator still holds this
            // account unverified, so it ends in the form again).
            QTRY_VERIFY(f.printed().contains(QStringLiteral("Email verified!")));
            QTRY_COMPARE(f.accountRequests(QStringLiteral("authenticate")).size(), std::size_t(1));
            // The scripted answer told the page that the address is verified, but the simulator's
            // account is unchanged, so the automatic sign-in is refused and must not be repeated.
            QTRY_COMPARE(f.page()->authState(), AuthState::login);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(f.page()->authState(), AuthState::emailVerify, 5000);
            QTRY_COMPARE(shown("verifyErrorCard"), !errorLine.isEmpty());
            QTRY_COMPARE(label("verifyError"), errorLine);
            QVERIFY(!f.printed().contains(QStringLiteral("Email verified!")));
        }
        const auto requests = f.accountRequests(QStringLiteral("VERIFY_EMAIL"));
        QVERIFY(requests.size() > before);
        // The count taken before the click is the index of the first request made after it. Later
        // requests of the same kind do not disturb this.
        const Json request = requests[before];
        const Json expected{{"emailaddress", "ann@quorvel.invalid"},
                            {"verify_type", "email"},
                            {"verify_data", verifyState == 1 ? "AB12CD" : ""},
                            {"verify_state", verifyState}};
        QVERIFY2(request["data"] == expected, request["data"].dump().c_str());
        // Nobody is signed in at this point, so the request must not carry a session.
        QVERIFY(!request.contains("session"));
    }

    void errorLineSurvivesNewRequests()
    {
        toVerification();
        f.click("submitCodeButton"); // an empty code: state 1, "" — the simulator refuses it
        QTRY_COMPARE(label("verifyError"), QStringLiteral("The code is not valid"));
        QVERIFY(f.accountRequests(QStringLiteral("VERIFY_EMAIL")).back()["data"]["verify_data"] == "");
        f.click("resendCodeButton");
        QCOMPARE(f.page()->authState(), AuthState::loading);
        QTRY_COMPARE(f.page()->authState(), AuthState::emailVerify);
        // One request for the submitted code and one for the new code. The second succeeds, and
        // still the first one's error line stays.
        QCOMPARE(f.accountRequests(QStringLiteral("VERIFY_EMAIL")).size(), std::size_t(2));
        QTRY_COMPARE(label("verifyError"), QStringLiteral("The code is not valid"));
        QVERIFY(shown("verifyErrorCard"));
        auto *error = f.page()->findChild<QLabel *>(QStringLiteral("verifyError"));
        // The user can select the message with the mouse to copy it. Plain text keeps markup in a
        // server's message from being rendered.
        QVERIFY(error->textInteractionFlags() & Qt::TextSelectableByMouse);
        QCOMPARE(error->textFormat(), Qt::PlainText);
    }

    void failedAutomaticSignInReturnsToTheForm()
    {
        toVerification();
        // Two requests to the same path follow each other, and the answers are used in this order:
        // the empty object accepts the code, then the 503 meets the automatic sign-in.
        f.sim().api().answerOnce("POST", QStringLiteral("/api/account"), sim::Response::json(Json::object()));
        f.sim().api().answerOnce("POST", QStringLiteral("/api/account"),
                                 sim::Response::json(Json{{"message", "Try later"}}, 503));
        f.click("submitCodeButton");
        QTRY_COMPARE(f.snacks, QStringList{QStringLiteral("Try later")});
        QTRY_COMPARE(f.page()->authState(), AuthState::login);
        // The failed attempt leaves the form filled in, so the user can try again with the button.
        QCOMPARE(f.edit("loginUsername")->text(), QStringLiteral("annsmith8"));
        QCOMPARE(f.edit("loginPassword")->text(), kSignUpPassword);
        // Back in the form, the page must not start the automatic sign-in a second time.
        testsupport::expectQuietFor(100ms);
        QCOMPARE(f.accountRequests(QStringLiteral("authenticate")).size(), std::size_t(1));
    }

    void passwordEye()
    {
        f.click("registerLink");
        f.type("signupPassword", QStringLiteral("abc"));
        // displayText() is what the field draws, here one bullet for each of the three characters,
        // while text() would give "abc" in both states.
        QTRY_COMPARE(f.edit("signupPassword")->displayText(), QStringLiteral("•••"));
        f.page()->findChild<QToolButton *>(QStringLiteral("signupPasswordEye"))->click();
        QTRY_COMPARE(f.edit("signupPassword")->displayText(), QStringLiteral("abc"));
    }
};

QUORVEL_TEST_MAIN(TestSigninSignup)
#include "tst_signin_signup.moc"
