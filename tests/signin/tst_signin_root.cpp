// The sign-in page inside the app: the root page shows it when sign-in is
// asked for, and a sign-in against the simulator over TLS replaces it by the
// home shell.
#include "app/globals/bus_actions.h"
#include "app/globals/bus_message.h"
#include "app/globals/globals.h"
#include "app/globals/logger.h"
#include "app/models/loginModel.h"
#include "app/models/sessionModel.h"
#include "app/myApp.h"
#include "app/myHomePage.h"
#include "app/widgets/login/loginPage2.h"
#include "base/console.h"
#include "sim/central/accounts.h"
#include "sim/core/simulator.h"
#include "tests/session/session_support.h"
#include "tests/shell/shellTestSupport.h"
#include "tests/support/test_main.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

using View = MyHomePage::View;

// Runs the whole app against the simulator: it waits for start-up, asks for the sign-in view over
// the main stream, fills in the form and follows the switch to the shell. Afterwards it searches
// the console and the log for the secrets that were used. The order of the set-up counts: capture
// and platform fakes come first and the client is pointed at the simulator before MyApp is built,
// so start-up already runs under them.
class TestSigninRoot final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void signInShowsTheShell()
    {
        console::Capture capture;
        Globals::resetForTests();
        sessiontest::FakePlatform::install();
        shelltest::useFakePlatform();
        sim::Simulator sim;
        QVERIFY(sim.start());
        QTemporaryDir state;
        QVERIFY(sim.configureClient(state.path()));
        const sim::CentralAccounts::Account &demo = sim.state<sim::CentralAccounts>().accounts.front();

        MyApp app;
        app.resize(480, 800);
        app.show();
        MyHomePage *home = app.home();
        // Start-up must be over before sign-in is asked for, so that the two do not compete for
        // the view.
        QTRY_VERIFY(!home->starting);
        Globals::app().mainStreamController.post(busMessage(BusAction::show_login));
        QTRY_COMPARE(home->currentView(), View::login);
        // A QPointer turns null when its object is destroyed, which is how the disposal is noticed
        // below.
        QPointer<LoginPage2> page = qobject_cast<LoginPage2 *>(home->currentWidget());
        QVERIFY(page);

        // The blank before the name is deliberate: the stored username must equal the name without
        // it.
        page->findChild<QLineEdit *>(QStringLiteral("loginUsername"))->setText(QStringLiteral(" ") + demo.username);
        page->findChild<QLineEdit *>(QStringLiteral("loginPassword"))->setText(demo.password);
        page->findChild<QPushButton *>(QStringLiteral("continueButton"))->click();
        QTRY_COMPARE(home->currentView(), View::shell);
        QTRY_VERIFY(page.isNull()); // the root page disposed of it
        QVERIFY(Globals::login.loggedIn);
        QCOMPARE(Globals::login.username, demo.username);
        QCOMPARE(Globals::login.logintoken, demo.logintoken);

        // Nothing of the secrets it used reached the console or the log.
        QStringList secrets{demo.password, demo.logintoken, Globals::session->sessionId};
        QStringList texts = capture.lines();
        for (const LogsModel &entry : Logger::logs)
            texts << entry.message;
        for (const QString &secret : secrets) {
            // Each text contains the empty string, so an empty secret would fail the search with a
            // misleading message. It would also mean that the value was not set at all.
            QVERIFY(!secret.isEmpty());
            for (const QString &text : texts)
                QVERIFY2(!text.contains(secret), qPrintable(text));
        }
    }
};

QUORVEL_TEST_MAIN(TestSigninRoot)
#include "tst_signin_root.moc"
