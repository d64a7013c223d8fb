// The sign-in page's sign-up form and e-mail verification view.
#include "app/widgets/login/emailVerification.h"
#include "app/widgets/login/loginPage2.h"
#include "app/widgets/login/loginPage2_controls.h"
#include "app/widgets/login/signupForm.h"
#include "app/zeph_kit_core/components/custom_texts.h"
#include "app/zeph_kit_core/theme/kit_fonts.h"
#include "app/zeph_kit_core/theme/kit_theme.h"
#include "base/async.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace loginControls;

namespace {

QWidget *labelled(const QString &label, QWidget *field)
{
    auto *box = new QWidget();
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(caption(label));
    column->addWidget(field);
    // A screen reader names the field by its caption.
    QList<QWidget *> named{field};
    named += field->findChildren<QWidget *>();
    for (QWidget *w : named) {
        if ((qobject_cast<QLineEdit *>(w) || qobject_cast<QComboBox *>(w)) && w->accessibleName().isEmpty())
            w->setAccessibleName(label);
    }
    return box;
}

QLabel *redLine(const QString &name)
{
    auto *line = new QLabel();
    line->setObjectName(name);
    line->setTextFormat(Qt::PlainText);
    line->setWordWrap(true);
    line->setFont(ZKFonts::text(ZKSizes::appDefaultTextSize));
    line->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(ZKPalette::css(ZKPalette::red)));
    return line;
}

// A card of the verification view: a light fill with rounded corners.
QWidget *card(QWidget *content, const QString &name = {})
{
    auto *box = new QWidget();
    box->setObjectName(name.isEmpty() ? QStringLiteral("card") : name);
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(
        QStringLiteral("QWidget#%1 { background: #F1F1F1; border-radius: 8px; }").arg(box->objectName()));
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(content);
    return box;
}

} // namespace

QWidget *LoginPage2::buildSignup()
{
    _dialingLabel = signupForm::DialingCode{QStringLiteral("USA"), QStringLiteral("+1")}.label();
    _dialingCode = QStringLiteral("+1");

    auto *content = new QWidget();
    auto *column = new QVBoxLayout(content);
    column->setSpacing(10);
    column->addWidget(title(tr("Create an Account")));

    _fullName = field(QStringLiteral("signupFullName"), QString());
    column->addWidget(labelled(tr("Full Name"), _fullName));
    _signupUsername = field(QStringLiteral("signupUsername"), tr("At least 8 letters/numbers"));
    column->addWidget(labelled(tr("Username"), _signupUsername));

    _signupPassword = field(QStringLiteral("signupPassword"), QString());
    hideText(_signupPassword);
    _eye = eyeButton(QStringLiteral("signupPasswordEye"));
    connect(_eye, &QToolButton::clicked, this, [this] {
        _passwordHidden = !_passwordHidden;
        rebuild();
    });
    auto *passwordRow = new QWidget();
    auto *passwordLayout = new QHBoxLayout(passwordRow);
    passwordLayout->setContentsMargins(0, 0, 0, 0);
    passwordLayout->addWidget(_signupPassword, 1);
    passwordLayout->addWidget(_eye);
    column->addWidget(labelled(tr("Password"), passwordRow));

    _email = field(QStringLiteral("signupEmail"), QString());
    column->addWidget(labelled(tr("Email"), _email));

    _codeMenu = new QComboBox();
    _codeMenu->setObjectName(QStringLiteral("signupCode"));
    _codeMenu->setFixedWidth(120);
    for (const signupForm::DialingCode &entry : signupForm::dialingCodes())
        _codeMenu->addItem(entry.label());
    _codeMenu->setCurrentText(_dialingLabel);
    connect(_codeMenu, &QComboBox::currentTextChanged, this, [this](const QString &label) {
        _dialingLabel = label;
        _dialingCode = signupForm::codeOfLabel(label);
    });
    _phone = field(QStringLiteral("signupPhone"), QString());
    _phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    auto *phoneRow = new QWidget();
    auto *phoneLayout = new QHBoxLayout(phoneRow);
    phoneLayout->setContentsMargins(0, 0, 0, 0);
    phoneLayout->addWidget(labelled(tr("Code"), _codeMenu), 0, Qt::AlignBottom);
    phoneLayout->addWidget(labelled(tr("Phone Number"), _phone), 1);
    column->addWidget(phoneRow);

    _signupErrorLabel = redLine(QStringLiteral("signupError"));
    column->addWidget(_signupErrorLabel);

    auto *create = mainButton(QStringLiteral("createAccountButton"), tr("Create Account"));
    connect(create, &QPushButton::clicked, this, [this] { _submitSignup(); });
    column->addWidget(create);
    // Enter in any field submits the form, as "Create Account" does.
    for (QLineEdit *edit : {_fullName, _signupUsername, _signupPassword, _email, _phone})
        connect(edit, &QLineEdit::returnPressed, create, &QPushButton::click);

    auto *loginRow = new QHBoxLayout();
    loginRow->addStretch();
    loginRow->addWidget(new BodyMediumText(tr("Already have an account? ")));
    auto *login = link(QStringLiteral("signupLoginLink"), tr("Login"));
    connect(login, &QPushButton::clicked, this, [this] { setAuthState(AuthState::login); });
    loginRow->addWidget(login);
    loginRow->addStretch();
    column->addLayout(loginRow);
    column->addStretch();
    // Tab follows the form from the top down, whatever order its rows were made in.
    const QList<QWidget *> order{_fullName, _signupUsername, _signupPassword, _eye, _email,
                                 _codeMenu, _phone,          create,          login};
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);

    QWidget *panel = framedPanel(content);
    panel->setObjectName(QStringLiteral("signupPanel"));
    return panel;
}

QWidget *LoginPage2::buildEmailVerify()
{
    auto *content = new QWidget();
    auto *column = new QVBoxLayout(content);
    column->setSpacing(12);
    column->addWidget(title(tr("Enter Verification Code")));

    _sentTo = new QLabel();
    _sentTo->setObjectName(QStringLiteral("verifySentTo"));
    _sentTo->setTextFormat(Qt::PlainText);
    _sentTo->setWordWrap(true);
    _sentTo->setFont(ZKFonts::text(ZKSizes::appDefaultTextSize));
    column->addWidget(card(_sentTo, QStringLiteral("verifySentToCard")));

    _code = field(QStringLiteral("verifyCode"), QString());
    column->addWidget(labelled(tr("Enter 6 alpha-numeric code"), _code));

    auto *submit = mainButton(QStringLiteral("submitCodeButton"), tr("Submit Code"));
    connect(submit, &QPushButton::clicked, this,
            [this] { loadVerification(_code->text(), emailVerification::checkCode); });
    connect(_code, &QLineEdit::returnPressed, submit, &QPushButton::click);
    column->addWidget(submit);

    auto *resend = link(QStringLiteral("resendCodeButton"), tr("Resend Code"));
    connect(resend, &QPushButton::clicked, this, [this] {
        _code->clear();
        loadVerification(QString(), emailVerification::sendCode);
    });
    column->addWidget(resend, 0, Qt::AlignRight);

    // A mistyped address is mended on the sign-up form, which keeps what was typed.
    auto *back = link(QStringLiteral("verifyBackLink"), tr("Back"));
    connect(back, &QPushButton::clicked, this, [this] { setAuthState(AuthState::signup); });
    column->addWidget(back, 0, Qt::AlignLeft);

    _verifyErrorLabel = redLine(QStringLiteral("verifyError"));
    _verifyErrorLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    _verifyErrorCard = card(_verifyErrorLabel, QStringLiteral("verifyErrorCard"));
    column->addWidget(_verifyErrorCard);
    column->addStretch();

    QWidget *panel = framedPanel(content);
    panel->setObjectName(QStringLiteral("verifyPanel"));
    return panel;
}

void LoginPage2::keyPressEvent(QKeyEvent *event)
{
    if (_authState == AuthState::emailVerify && event->key() == Qt::Key_Escape &&
        event->modifiers() == Qt::NoModifier) {
        setAuthState(AuthState::signup);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void LoginPage2::_submitSignup()
{
    detach(_runSignup(), QStringLiteral("LoginPage2._submitSignup()"));
}

QCoro::Task<void> LoginPage2::_runSignup()
{
    QPointer<LoginPage2> self(this);
    _signupError.clear();
    setAuthState(AuthState::loading);

    const QString username = signupForm::normalized(_signupUsername->text());
    const QString email = signupForm::normalized(_email->text());
    if (!signupForm::domainAccepted(email)) {
        _signupError = tr("Invalid email");
        setAuthState(AuthState::signup);
        co_return;
    }
    const auto [firstName, lastName] = signupForm::splitFullName(_fullName->text());

    SignupModel model;
    model.username = username;
    model.password = _signupPassword->text();
    model.email = email;
    model.firstName = firstName;
    model.lastName = lastName;
    model.dob = _dob;
    model.gender = QStringLiteral("F");
    model.address = _address;
    model.phoneNumber = _dialingCode + _phone->text();
    model.imageUrl = _imageUrl;

    const signupForm::SignupResult result = co_await signupForm::fetchSignup(model);
    if (!self)
        co_return;
    _signupError = result.errorLine;
    if (result.account) {
        // The server has mailed the first code already.
        _verificationAddress = email;
        _username->setText(username);
        _password->setText(model.password);
        setAuthState(AuthState::emailVerify);
    } else {
        setAuthState(AuthState::login);
    }
}

void LoginPage2::loadVerification(const QString &code, int verifyState)
{
    setAuthState(AuthState::loading);
    detach(_runVerification(code, verifyState), QStringLiteral("LoginPage2.loadVerification()"));
}

QCoro::Task<void> LoginPage2::_runVerification(QString code, int verifyState)
{
    QPointer<LoginPage2> self(this);
    co_await nextTurn();
    if (!self)
        co_return;
    const EmailVerificationAnswer answer = co_await emailVerification::request(_verificationAddress, code, verifyState);
    if (!self)
        co_return;
    switch (answer.outcome) {
    case EmailVerificationAnswer::Outcome::verified:
        setAuthState(AuthState::emailverified);
        break;
    case EmailVerificationAnswer::Outcome::codeSent:
        setAuthState(AuthState::emailVerify);
        break;
    case EmailVerificationAnswer::Outcome::refused:
        _verificationError = answer.message;
        setAuthState(AuthState::emailVerify);
        break;
    }
    rebuild();
}
