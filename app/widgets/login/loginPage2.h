#pragma once

#include "app/globals/coalescedBuild.h"
#include "base/json_read.h"

#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

// The sign-in page's view state.
enum class AuthState { loading = 0, login = 1, emailverified = 2, signup = 3, emailVerify = 4 };

// The page on which a user signs in: password sign-in, sign-up with the
// e-mail verification, and the Google and Apple sign-ins. A success posts
// "action=main_loggedin" on the main stream; the root page then shows the
// shell and disposes of this page.
//
// Every control stays enabled: each press of a button is a request of its
// own, and nothing of the page waits on another.
class LoginPage2 final : public QWidget {
    Q_OBJECT
public:
    explicit LoginPage2(QWidget *parent = nullptr);
    ~LoginPage2() override;

    [[nodiscard]] AuthState authState() const { return _authState; }
    // Entering emailverified starts the one automatic sign-in.
    void setAuthState(AuthState state);

    // The whole text is an e-mail address (the HTML Living Standard's pattern).
    static bool isValidEmail(const QString &text);

    // The actions of the page's controls.
    void _continue();
    void _forgotPassword();
    void _submitSignup();
    void loadVerification(const QString &code, int verifyState);
    void _signInWithGoogle();
    void _doSigninWithApple();

    // Coalesced: several calls in one turn make one build, on the next turn.
    void rebuild();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    // The page handed the focus passes it on to the shown panel's first field.
    void focusInEvent(QFocusEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void focusFirstField();
    void build();
    QWidget *buildLoading();
    QWidget *buildLogin();
    QWidget *buildSignup();
    QWidget *buildEmailVerify();
    // A white panel along the bottom edge whose content scrolls, centred and
    // at most 400 wide; its top corners rounded.
    QWidget *framedPanel(QWidget *content);
    void placePanels();

    [[nodiscard]] QCoro::Task<void> _authenticate();
    // The success steps; false when the answer ended them early.
    [[nodiscard]] static QCoro::Task<bool> _handleSuccess(Json data);
    [[nodiscard]] QCoro::Task<void> _openVerifyEmailPage(QString email);
    [[nodiscard]] QCoro::Task<void> _openPwdResetPage();
    [[nodiscard]] QCoro::Task<void> _runSignup();
    [[nodiscard]] QCoro::Task<void> _runVerification(QString code, int verifyState);
    [[nodiscard]] QCoro::Task<void> _runGoogle();
    [[nodiscard]] QCoro::Task<void> _startAppleWebAuthLogin();
    void _showSnackBar(const QString &text);
    // The automatic sign-in ended without signing in: back to the login form.
    void _autoSignInEnded();

    AuthState _authState = AuthState::login;
    CoalescedBuild _rebuild{this, [this] { build(); }};
    QString _loginFailureText;
    QString _signupError;
    QString _verificationAddress;
    QString _verificationError;
    bool _passwordHidden = true;
    QString _dialingLabel;
    QString _dialingCode;
    // Sent empty: no control shows them.
    QString _dob;
    QString _address;
    QString _imageUrl;
    QPixmap _splash;

    // Login form.
    QWidget *_loadingPanel = nullptr;
    QWidget *_loginPanel = nullptr;
    QLineEdit *_username = nullptr;
    QLineEdit *_password = nullptr;
    QPushButton *_continueButton = nullptr;
    // Sign-up form.
    QWidget *_signupPanel = nullptr;
    QLineEdit *_fullName = nullptr;
    QLineEdit *_signupUsername = nullptr;
    QLineEdit *_signupPassword = nullptr;
    QToolButton *_eye = nullptr;
    QLineEdit *_email = nullptr;
    QComboBox *_codeMenu = nullptr;
    QLineEdit *_phone = nullptr;
    QLabel *_signupErrorLabel = nullptr;
    // E-mail verification.
    QWidget *_verifyPanel = nullptr;
    QLabel *_sentTo = nullptr;
    QLineEdit *_code = nullptr;
    QLabel *_verifyErrorLabel = nullptr;
    QWidget *_verifyErrorCard = nullptr;
};
