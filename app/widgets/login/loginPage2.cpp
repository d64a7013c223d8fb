// The sign-in page: its frame, the login form and the password sign-in.
// The sign-up and verification views are in loginPage2_signup.cpp, the
// Google and Apple sign-ins in loginPage2_relays.cpp.
#include "app/widgets/login/loginPage2.h"

#include "app/globals/bus.h"
#include "app/globals/bus_actions.h"
#include "app/globals/bus_message.h"
#include "app/globals/httpAnswer.h"
#include "app/globals/session.h"
#include "app/models/loginModel.h"
#include "app/models/sessionModel.h"
#include "app/ui/pageResult.h"
#include "app/ui/snackBar.h"
#include "app/widgets/account/pwdResetPage.h"
#include "app/widgets/account/splashSheet.h"
#include "app/widgets/account/verifyEmailPage.h"
#include "app/widgets/login/loginPage2_controls.h"
#include "app/zeph_kit_core/components/loader/busy_cover.h"
#include "app/zeph_kit_core/extensions/widget_extension/generic_widget_extension.h"
#include "app/zeph_kit_core/helper/focus_look.h"
#include "base/async.h"
#include "base/console.h"
#include "base/json_read.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

using namespace loginControls;

namespace {
constexpr int kPanelMaxWidth = 400;
constexpr double kPanelRadius = 20;
} // namespace

LoginPage2::LoginPage2(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("LoginPage2"));
    _splash.load(QStringLiteral(":/assets/images/quorvel_splash.png"));
    _loadingPanel = buildLoading();
    _loginPanel = buildLogin();
    _signupPanel = buildSignup();
    _verifyPanel = buildEmailVerify();
    build();
}

LoginPage2::~LoginPage2() = default;

void LoginPage2::setAuthState(AuthState state)
{
    const bool entering = state == AuthState::emailverified && _authState != AuthState::emailverified;
    _authState = state;
    rebuild();
    if (entering) {
        print(QStringLiteral("Email verified!"));
        _continue();
    }
}

void LoginPage2::_autoSignInEnded()
{
    if (_authState == AuthState::emailverified)
        setAuthState(AuthState::login);
}

bool LoginPage2::isValidEmail(const QString &text)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("[a-zA-Z0-9.!#$%&'*+/=?^_`{|}~-]+@[a-zA-Z0-9](?:[a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?"
                       "(?:\\.[a-zA-Z0-9](?:[a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?)*")));
    return pattern.match(text).hasMatch();
}

void LoginPage2::rebuild()
{
    _rebuild.request();
}

void LoginPage2::build()
{
    _loadingPanel->setVisible(_authState == AuthState::loading);
    _loginPanel->setVisible(_authState == AuthState::login);
    _signupPanel->setVisible(_authState == AuthState::signup);
    _verifyPanel->setVisible(_authState == AuthState::emailVerify);

    _signupPassword->setEchoMode(_passwordHidden ? QLineEdit::Password : QLineEdit::Normal);
    setEyeGlyph(_eye, _passwordHidden);
    _signupErrorLabel->setText(_signupError);
    _signupErrorLabel->setVisible(!_signupError.isEmpty());
    _sentTo->setText(tr("Verification code was sent to ") + _verificationAddress + QLatin1Char('.'));
    _verifyErrorLabel->setText(_verificationError);
    _verifyErrorCard->setVisible(!_verificationError.isEmpty());
    placePanels();
    focusFirstField();
}

void LoginPage2::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    focusFirstField();
}

void LoginPage2::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Once the route that shows the page has placed its own focus.
    QTimer::singleShot(0, this, [this] { focusFirstField(); });
}

void LoginPage2::focusFirstField()
{
    // The panel shown takes the typing at once in its first field, unless
    // the focus is in it already.
    for (QWidget *panel : {_loginPanel, _signupPanel, _verifyPanel}) {
        const QWidget *focused = QApplication::focusWidget();
        // Focus elsewhere in the window (a dialog over the page) stays there.
        const bool ours = !focused || focused == this || isAncestorOf(focused);
        if (!panel->isVisible() || !ours || panel->isAncestorOf(focused))
            continue;
        if (QWidget *field = ZKFocus::firstField(panel))
            field->setFocus(Qt::OtherFocusReason);
    }
}

void LoginPage2::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    SplashSheet::paintSplash(painter, _splash, rect());
}

void LoginPage2::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placePanels();
}

void LoginPage2::placePanels()
{
    // The heights are fractions of the page, read again at every build.
    const int tenth = height() / 10;
    const int half = height() / 2;
    _loadingPanel->setGeometry(0, height() - tenth, width(), tenth);
    for (QWidget *panel : {_loginPanel, _signupPanel, _verifyPanel})
        panel->setGeometry(0, height() - half, width(), half);
}

QWidget *LoginPage2::framedPanel(QWidget *content)
{
    content->setMaximumWidth(kPanelMaxWidth);
    auto *centred = new QWidget();
    auto *row = new QHBoxLayout(centred);
    row->setContentsMargins(16, 16, 16, 16);
    row->addStretch();
    row->addWidget(content, 1);
    row->addStretch();

    auto *scroll = new QScrollArea();
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(centred);
    // The panel's own white shows through (setWidget turns the fill on).
    scroll->viewport()->setAutoFillBackground(false);
    centred->setAutoFillBackground(false);

    ZKClipRect *panel = ClipRectExtension::topRounded(scroll, kPanelRadius);
    panel->setFill(Qt::white);
    panel->setParent(this);
    return panel;
}

QWidget *LoginPage2::buildLoading()
{
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("loadingPanel"));
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, Qt::white);
    panel->setPalette(palette);
    auto *layout = new QVBoxLayout(panel);
    layout->addWidget(makeLoader(panel), 0, Qt::AlignCenter);
    return panel;
}

QWidget *LoginPage2::buildLogin()
{
    auto *content = new QWidget();
    auto *column = new QVBoxLayout(content);
    column->setSpacing(12);
    column->addWidget(title(tr("Login")));

    _username = field(QStringLiteral("loginUsername"), tr("Username or Email"));
    column->addWidget(_username);
    _password = field(QStringLiteral("loginPassword"), tr("Password"));
    hideText(_password);
    column->addWidget(_password);

    auto *continueButton = mainButton(QStringLiteral("continueButton"), tr("Continue"));
    _continueButton = continueButton;
    connect(continueButton, &QPushButton::clicked, this, [this] { _continue(); });
    // Enter in either field does what the button does.
    for (QLineEdit *edit : {_username, _password})
        connect(edit, &QLineEdit::returnPressed, continueButton, &QPushButton::click);
    column->addWidget(continueButton);
    column->addWidget(orDivider());

    auto *apple = socialButton(QStringLiteral("appleButton"), tr("Login with Apple"),
                               QStringLiteral(":/assets/social/apple.png"));
    connect(apple, &QPushButton::clicked, this, [this] { _doSigninWithApple(); });
    column->addWidget(apple);
    auto *google = socialButton(QStringLiteral("googleButton"), tr("Login with Google"),
                                QStringLiteral(":/assets/social/google_style2.png"));
    connect(google, &QPushButton::clicked, this, [this] { _signInWithGoogle(); });
    column->addWidget(google);

    auto *links = new QHBoxLayout();
    auto *registerLink = link(QStringLiteral("registerLink"), tr("Register"));
    connect(registerLink, &QPushButton::clicked, this, [this] { setAuthState(AuthState::signup); });
    links->addWidget(registerLink);
    links->addStretch();
    auto *forgot = link(QStringLiteral("forgotPasswordLink"), tr("Forgot Password?"));
    connect(forgot, &QPushButton::clicked, this, [this] { _forgotPassword(); });
    links->addWidget(forgot);
    column->addLayout(links);
    column->addStretch();

    QWidget *panel = framedPanel(content);
    panel->setObjectName(QStringLiteral("loginPanel"));
    return panel;
}

void LoginPage2::_showSnackBar(const QString &text)
{
    SnackBar::show(this, text);
}

void LoginPage2::_continue()
{
    // Only the user name is trimmed: a password is sent exactly as typed,
    // blanks and all, as the account server stored it at sign-up.
    const QString name = _username->text().trimmed();
    _username->setText(name);
    if (name.isEmpty() || _password->text().trimmed().isEmpty()) {
        QTimer::singleShot(0, this, [this] {
            _showSnackBar(tr("Invalid username or password"));
            _autoSignInEnded();
        });
        return;
    }
    detach(_authenticate(), QStringLiteral("LoginPage2._authenticate()"));
}

QCoro::Task<void> LoginPage2::_authenticate()
{
    QPointer<LoginPage2> self(this);
    co_await nextTurn();
    if (!self)
        co_return;

    const QString t = _username->text();
    const QString p = _password->text();
    Globals::noteSignInForm(isValidEmail(t) ? QString() : t, p);
    // The wait shows on "Continue", which stays pressable: each press is a
    // sign-in of its own.
    ZKBusyScope busy(_continueButton, ZKBusyCover::Input::kept);

    const Json result = co_await Globals::authenticate(t, p, t);
    if (!self)
        co_return;
    if (!result.contains("statusCode")) {
        rebuild();
        co_return;
    }
    const auto found = result.find("data");
    const Json data = found != result.end() && found->is_object() ? *found : Json::object();

    bool signedIn = false;
    switch (common::statusOf(result)) {
    case 200:
        signedIn = co_await _handleSuccess(data);
        if (!self)
            co_return;
        break;
    case 401:
        if (data.contains("email"))
            detach(_openVerifyEmailPage(jr::toText(data["email"])), QStringLiteral("LoginPage2.verifyEmail"));
        break;
    case 402:
        _showSnackBar(tr("Account is Inactive! Please contact customer service."));
        break;
    case 501:
        _showSnackBar(tr("Invalid username or password."));
        break;
    case 504:
        _showSnackBar(tr("No internet!"));
        break;
    default:
        _loginFailureText =
            data.contains("message") ? jr::toText(data["message"]) : tr("Login failed!, Please try again.");
        _showSnackBar(_loginFailureText);
        break;
    }
    if (!signedIn)
        _autoSignInEnded();
    rebuild();
}

QCoro::Task<bool> LoginPage2::_handleSuccess(Json data)
{
    print(QStringLiteral("Login success!"));
    // Everything is read before anything changes: an answer with a value of
    // the wrong type ends the sign-in with nothing saved and nothing posted.
    std::shared_ptr<SessionModel> session;
    std::optional<QString> defaultJoin;
    std::optional<std::vector<int>> scans;
    try {
        session = SessionModel::fromSignInAnswer(data);
        if (data.contains("defaultjoinhostname") && !data["defaultjoinhostname"].is_null())
            defaultJoin = jr::textStrict(data, "defaultjoinhostname");
        scans = Globals::bleScansOf(data);
    } catch (const std::exception &e) {
        print(QStringLiteral("LoginPage2._authenticate() ex=") + QString::fromUtf8(e.what()));
        co_return false;
    }
    std::optional<QString> token;
    if (data.contains("logintoken") && !data["logintoken"].is_null())
        token = jr::toText(data["logintoken"]);
    co_await Globals::beginSession(std::move(session), std::move(defaultJoin), std::move(scans), std::move(token));
    Globals::app().mainStreamController.post(busMessage(BusAction::main_loggedin));
    co_return true;
}

void LoginPage2::_forgotPassword()
{
    detach(_openPwdResetPage(), QStringLiteral("LoginPage2.pwdReset"));
}

QCoro::Task<void> LoginPage2::_openPwdResetPage()
{
    QPointer<LoginPage2> self(this);
    co_await pageResult::open(new PwdResetPage());
    if (!self)
        co_return;
    _username->setText(Globals::login.username);
    _password->setText(Globals::login.password);
}

QCoro::Task<void> LoginPage2::_openVerifyEmailPage(QString email)
{
    QPointer<LoginPage2> self(this);
    co_await nextTurn();
    if (!self)
        co_return;
    const std::optional<QString> result = co_await pageResult::open(new VerifyEmailPage(email));
    if (!self || !result)
        co_return;
    co_await _authenticate();
}
