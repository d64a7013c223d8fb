/*
 * Runs the exchange that verifies one e-mail address, over a start view and a code view kept in
 * one stacked layout. Start, Submit and Resend go through loadVerification, which starts the
 * coroutine _request from the event loop. The answer changes _viewState or _message, and _rebuild
 * then copies both fields into the widgets, so code that changes either one has to call it
 * afterwards. An answer of "verified" closes the page instead.
 */
#include "app/widgets/account/verifyEmailPage.h"

#include "app/ui/components/spacing.h"
#include "app/ui/pageResult.h"
#include "app/widgets/login/emailVerification.h"
#include "app/zeph_kit_core/components/navigation_bar.h"
#include "app/zeph_kit_core/theme/kit_fonts.h"
#include "app/zeph_kit_core/theme/kit_theme.h"
#include "base/async.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QLabel *plain(const QString &text, double size, QWidget *parent = nullptr)
{
    auto *label = new QLabel(text, parent);
    // Shows an address or an answer's message letter for letter, so that characters such as < are
    // not read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(ZKFonts::text(size));
    return label;
}

// The box is made without a parent: the layout it is added to takes it over, just as the box's own
// layout takes over content.
QWidget *card(QWidget *content, const QString &name)
{
    auto *box = new QWidget();
    box->setObjectName(name);
    box->setAttribute(Qt::WA_StyledBackground);
    // The selector uses the object name, so the background and the rounded corners apply to the
    // box and not to the widgets inside it. The name has to be one that works as a style sheet id.
    box->setStyleSheet(QStringLiteral("QWidget#%1 { background: #F1F1F1; border-radius: 8px; }").arg(name));
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(content);
    return box;
}

QPushButton *button(const QString &name, const QString &text)
{
    auto *b = new QPushButton(text);
    b->setObjectName(name);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(ZKFonts::text(ZKSizes::buttonTitleSize, 600));
    b->setMinimumHeight(40);
    return b;
}

} // namespace

VerifyEmailPage::VerifyEmailPage(const QString &emailaddress, QWidget *parent)
    : QWidget(parent), _emailaddress_value(emailaddress)
{
    setObjectName(QStringLiteral("VerifyEmailPage"));
    setAutoFillBackground(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new BackNavigationBar(QStringLiteral("Email Verification"), true, ZKSizes::backBarHeight, this));
    auto *scroll = new QScrollArea(this);
    // Lets the holder follow the width of the scroll area, so the word-wrapped labels break their
    // lines instead of asking for sideways scrolling.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *holder = new QWidget(scroll);
    auto *body = new QVBoxLayout(holder);
    body->setContentsMargins(16, 16, 16, 16);

    auto *views = new QWidget(holder);
    _views = new QStackedLayout(views);

    auto *startView = new QWidget();
    auto *start = new QVBoxLayout(startView);
    start->setContentsMargins(0, 0, 0, 0);
    auto *address = new QWidget();
    auto *addressColumn = new QVBoxLayout(address);
    addressColumn->setContentsMargins(0, 0, 0, 0);
    addressColumn->addWidget(plain(_emailaddress_value, 20));
    addressColumn->addWidget(plain(QStringLiteral("Click the Start button to verify your email address. A confirmation "
                                                  "code will be sent to your inbox."),
                                   14));
    start->addWidget(card(address, QStringLiteral("addressCard")));
    _start = button(QStringLiteral("verifyStart"), QStringLiteral("Start"));
    start->addWidget(_start, 0, Qt::AlignLeft);
    start->addStretch(1);
    // Added first, so it has index 0, the initial _viewState. The code view added below gets index
    // 1; _rebuild relies on this order.
    _views->addWidget(startView);

    auto *codeView = new QWidget();
    auto *code = new QVBoxLayout(codeView);
    code->setContentsMargins(0, 0, 0, 0);
    code->addWidget(
        card(plain(QStringLiteral("Verification code was sent to ") + _emailaddress_value + QLatin1Char('.'), 16),
             QStringLiteral("sentCard")));
    code->addWidget(new VerticalSpacing());
    auto *entry = new QHBoxLayout();
    _code = new QLineEdit();
    _code->setObjectName(QStringLiteral("verifyCode"));
    _code->setPlaceholderText(QStringLiteral("Enter code"));
    _code->setMinimumHeight(40);
    entry->addWidget(_code, 1);
    _submit = button(QStringLiteral("verifySubmit"), QStringLiteral("Submit"));
    entry->addWidget(_submit);
    code->addLayout(entry);
    code->addWidget(new VerticalSpacing());
    auto *resendRow = new QHBoxLayout();
    resendRow->addWidget(plain(QStringLiteral("Did not receive code?"), 14));
    _resend = button(QStringLiteral("verifyResend"), QStringLiteral("Resend"));
    resendRow->addWidget(_resend);
    resendRow->addStretch(1);
    code->addLayout(resendRow);
    code->addStretch(1);
    _views->addWidget(codeView);
    body->addWidget(views);

    // The message card lies below the stack, not in one of its views, so a refusal can be shown
    // under either view.
    _messageText = plain(QString(), 14);
    _messageText->setObjectName(QStringLiteral("verifyMessage"));
    _messageText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    _messageCard = card(_messageText, QStringLiteral("messageCard"));
    body->addWidget(_messageCard);
    body->addStretch(1);
    scroll->setWidget(holder);
    column->addWidget(scroll, 1);

    connect(_start, &QPushButton::clicked, this, [this] { loadVerification(QString(), emailVerification::sendCode); });
    connect(_submit, &QPushButton::clicked, this, [this] {
        _code->clearFocus();
        loadVerification(_code->text(), emailVerification::checkCode);
    });
    // Return in the field goes through the button's click, so typing and pressing share one path.
    connect(_code, &QLineEdit::returnPressed, _submit, &QPushButton::click);
    connect(_resend, &QPushButton::clicked, this, [this] {
        _code->clear();
        loadVerification(QString(), emailVerification::sendCode);
    });
    // Brings the new widgets in line with the fields: the start view on top, and the message card
    // hidden because _message is still empty.
    _rebuild();
    // Opening the page has the first code sent, without a press on "Start".
    QTimer::singleShot(0, this, [this] { loadVerification(QString(), emailVerification::sendCode); });
}

void VerifyEmailPage::loadVerification(const QString &verifyData, int verifyState)
{
    _message.clear();
    _rebuild();
    // The page is the timer's context, so the call is dropped if the page is destroyed before the
    // event loop turns. verifyData is captured by value because the reference may end with the
    // caller.
    QTimer::singleShot(0, this, [this, verifyData, verifyState] {
        detach(_request(verifyData, verifyState), QStringLiteral("loadVerification()"));
    });
}

// Takes verifyData by value: the coroutine's frame then holds its own copy while the request is
// under way.
QCoro::Task<void> VerifyEmailPage::_request(QString verifyData, int verifyState)
{
    QPointer<VerifyEmailPage> self(this);
    const EmailVerificationAnswer answer =
        co_await emailVerification::request(_emailaddress_value, verifyData, verifyState);
    // The page may have been closed during the wait, so this test has to come before any member is
    // touched.
    if (!self)
        co_return;
    switch (answer.outcome) {
    case EmailVerificationAnswer::Outcome::verified:
        // Returns without _rebuild, since the page is being closed.
        pageResult::close(this, QStringLiteral("reload"));
        co_return;
    case EmailVerificationAnswer::Outcome::codeSent:
        // No code sets the state back to 0, so a resend stays on the code view.
        _viewState = 1;
        break;
    case EmailVerificationAnswer::Outcome::refused:
        // Leaves _viewState alone: a refused code keeps the user on view 1 with the reason below
        // it, and a refused first request keeps view 0 and its Start button.
        _message = answer.message;
        break;
    }
    _rebuild();
}

void VerifyEmailPage::_rebuild()
{
    _views->setCurrentIndex(_viewState);
    _messageText->setText(_message);
    _messageCard->setVisible(!_message.isEmpty());
}
