// The sign-in page's Google and Apple buttons. Both end in the page's own
// password sign-in once a relay handed over a user name and password.
#include "app/widgets/login/loginPage2.h"
#include "app/widgets/login/signinRelays.h"
#include "base/async.h"
#include "base/console.h"
#include "platform/launcher/url_launcher.h"

#include <QLineEdit>

void LoginPage2::_signInWithGoogle()
{
    detach(_runGoogle(), QStringLiteral("LoginPage2._signInWithGoogleDesktop()"));
}

QCoro::Task<void> LoginPage2::_runGoogle()
{
    QPointer<LoginPage2> self(this);
    Json result;
    QString failure;
    try {
        result = co_await signinRelays::signInWithGoogleDesktop();
    } catch (const signinRelays::Failure &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    if (!failure.isNull()) {
        _showSnackBar(tr("Login failed: ") + failure);
        co_return;
    }
    if (!result.contains("username") || !result.contains("password"))
        co_return;
    _username->setText(jr::textLenient(result, "username"));
    _password->setText(jr::textLenient(result, "password"));
    _continue();
}

void LoginPage2::_doSigninWithApple()
{
    print(QStringLiteral("Running on macOS"));
    detach(_startAppleWebAuthLogin(), QStringLiteral("LoginPage2._startAppleWebAuthLogin()"));
}

QCoro::Task<void> LoginPage2::_startAppleWebAuthLogin()
{
    QPointer<LoginPage2> self(this);
    const QString state = signinRelays::generateStateToken();
    const QUrl page = signinRelays::appleAuthorizationUrl(state);
    platform::UrlLauncher *launcher = platform::urlLauncher();
    if (!launcher || !launcher->canLaunch(page) || !launcher->launchInWebView(page)) {
        rebuild();
        co_return;
    }
    // The page goes away when the root page shows the shell; a poll it
    // started has nobody left to sign in.
    // A named function, not a temporary: g++ 12 destroys some temporaries of
    // a co_await expression twice, and this one holds a QPointer.
    std::function<bool()> pageAlive = [self] { return !self.isNull(); };
    const signinRelays::ApplePoll poll = co_await signinRelays::pollForToken(state, std::move(pageAlive));
    if (!self)
        co_return;
    switch (poll.end) {
    case signinRelays::ApplePoll::End::signedIn:
        _username->setText(poll.credentials.username);
        _password->setText(poll.credentials.password);
        _continue();
        break;
    case signinRelays::ApplePoll::End::pollingError:
        _showSnackBar(tr("500: Polling error"));
        break;
    case signinRelays::ApplePoll::End::timedOut:
        _showSnackBar(tr("500: Login timed out or failed."));
        break;
    case signinRelays::ApplePoll::End::abandoned:
        break;
    }
}
