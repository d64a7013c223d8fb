/*
 * Leads the user through a password reset with one button and three panels, of which _step selects
 * the visible one. The button or Enter starts _nextStep(), which sends the request for the current
 * step and moves on when the answer has status 200. The user name and code stay in their hidden
 * fields and are sent again with the later steps. _step and _busy are the whole state, and
 * _rebuild() carries them over to the widgets after a change. After the last step the new sign-in
 * data is noted and the page closes.
 */
#include "app/widgets/account/pwdResetPage.h"

#include "app/globals/httpAnswer.h"
#include "app/globals/session.h"
#include "app/models/loginModel.h"
#include "app/services/pwdReset.h"
#include "app/ui/snackBar.h"
#include "app/widgets/account/splashSheet.h"
#include "app/widgets/login/loginPage2_controls.h"
#include "app/zeph_kit_core/helper/navigation_service.h"
#include "base/async.h"
#include "base/json_read.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

constexpr int kMaxWidth = 400;

QWidget *stepPanel(const QString &title, std::initializer_list<QLineEdit *> fields)
{
    auto *panel = new QWidget();
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(loginControls::title(title));
    for (QLineEdit *field : fields)
        column->addWidget(field);
    // The stretch takes the spare height, so a panel with one field keeps it at the top just like
    // the panel with two.
    column->addStretch(1);
    return panel;
}

// The server's "message" of a refusal, when it gave one.
QString messageOf(const Json &result)
{
    // Absent data, data that is no object and a missing message all give an empty text, which
    // tells _nextStep() to use its own wording.
    const auto data = result.find("data");
    if (data == result.end() || !data->is_object() || !data->contains("message"))
        return {};
    return jr::toText((*data)["message"]);
}

} // namespace

QString PwdResetPage::mismatchText()
{
    return QStringLiteral("The passwords do not match!");
}

PwdResetPage::PwdResetPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PwdResetPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _sheet = new SplashSheet(0.5, kMaxWidth, this);
    layout->addWidget(_sheet);

    _email = loginControls::field(QStringLiteral("resetEmail"), QStringLiteral("Email address"));
    _code = loginControls::field(QStringLiteral("resetCode"), QStringLiteral("Enter code sent to your email"));
    _password = loginControls::field(QStringLiteral("resetPassword"), QStringLiteral("New password"));
    _confirm = loginControls::field(QStringLiteral("resetConfirm"), QStringLiteral("Confirm new password"));
    loginControls::hideText(_password);
    loginControls::hideText(_confirm);

    auto *steps = new QWidget();
    _steps = new QStackedLayout(steps);
    // Panels are added in step order, since _rebuild() uses _step directly as the index.
    _steps->addWidget(stepPanel(QStringLiteral("Password Reset"), {_email}));
    _steps->addWidget(stepPanel(QStringLiteral("Code Sent"), {_code}));
    _steps->addWidget(stepPanel(QStringLiteral("Set New Password"), {_password, _confirm}));
    _sheet->content()->addWidget(steps);

    auto *mainRow = new QWidget();
    // Button and loader share one stacked cell sized for the larger of them, so swapping them does
    // not move the Cancel link below.
    auto *stack = new QStackedLayout(mainRow);
    _main = loginControls::mainButton(QStringLiteral("resetMain"), QStringLiteral("Continue"));
    stack->addWidget(_main);
    _loader = loginControls::makeLoader(nullptr);
    auto *loaderHolder = new QWidget();
    auto *centre = new QHBoxLayout(loaderHolder);
    centre->addWidget(_loader, 0, Qt::AlignCenter);
    stack->addWidget(loaderHolder);
    _sheet->content()->addWidget(mainRow);
    _cancel = loginControls::link(QStringLiteral("cancelButton"), QStringLiteral("Cancel"));
    _sheet->content()->addWidget(_cancel, 0, Qt::AlignHCenter);
    _sheet->content()->addStretch(1);

    connect(_main, &QPushButton::clicked, this, [this] {
        if (!_busy)
            detach(_nextStep(), QStringLiteral("_nextStep()"));
    });
    // Cancel is not disabled during a request; _nextStep() copes with a page that vanishes by
    // testing self after its waits.
    connect(_cancel, &QPushButton::clicked, this, [this] { NavigationService::instance().closePopup(this); });
    // Enter in the step's field goes on as the main button does (not while it waits).
    for (QLineEdit *edit : {_email, _code, _password, _confirm})
        connect(edit, &QLineEdit::returnPressed, _main, &QPushButton::click);
    _rebuild();
}

void PwdResetPage::_rebuild()
{
    _steps->setCurrentIndex(std::clamp(_step, 0, 2));
    _main->setText(_step == 2 ? QStringLiteral("Reset Password") : QStringLiteral("Continue"));
    // click() does nothing on a disabled button, so this also blocks Enter in the fields while a
    // request runs.
    _main->setEnabled(!_busy);
    // The layout reached here is the constructor's button and loader stack, found through the
    // button's parent. Putting the button into another container would break the cast.
    static_cast<QStackedLayout *>(_main->parentWidget()->layout())->setCurrentIndex(_busy ? 1 : 0);
}

QCoro::Task<void> PwdResetPage::_nextStep()
{
    QPointer<PwdResetPage> self(this);
    // The texts as typed: the server decides what a user name or code is.
    const QString username = _email->text();
    const QString code = _code->text();
    // Checked before _busy is set, so this early return leaves the button usable. The password
    // fields play no part in the first two steps.
    if (_step == 2 && _password->text() != _confirm->text()) {
        SnackBar::show(this, mismatchText());
        co_return;
    }
    // Copied before the wait because the fields stay editable: what is noted for sign-in must be
    // the password that was sent.
    const QString password = _password->text();
    _busy = true;
    _rebuild();
    bool done = false;
    try {
        if (_step == 0) {
            Json data = Json::object();
            data["username"] = ss(username);
            const Json result = co_await futurePwdReset(QStringLiteral("PWDRESET_START"), std::move(data));
            if (!self)
                co_return;
            if (!result.empty() && result["statusCode"] == 200)
                _step = 1;
            else
                SnackBar::show(this, QStringLiteral("500 Failed!"));
        } else if (_step == 1 || _step == 2) {
            // Steps 1 and 2 send the same user name and code and differ in the action name and in
            // the password, which only step 2 adds.
            const bool confirming = _step == 1;
            Json data = Json::object({{"username", ss(username)}, {"requestId", ss(code)}});
            if (!confirming)
                data["password"] = ss(password);
            const Json result = co_await futurePwdReset(confirming ? QStringLiteral("PWDRESET_CONFIRM_EMAIL")
                                                                   : QStringLiteral("PWDRESET_NEW_PASSWORD"),
                                                        std::move(data));
            if (!self)
                co_return;
            if (!result.empty()) {
                if (result["statusCode"] == 200) {
                    if (confirming) {
                        _step = 2;
                    } else {
                        Globals::noteSignInForm(username, password);
                        done = true;
                    }
                } else {
                    const QString message = messageOf(result);
                    // The server's own message comes first; otherwise the number in the fallback
                    // text shows which step was refused.
                    SnackBar::show(this, !message.isEmpty() ? message
                                         : confirming       ? QStringLiteral("501 Failed!")
                                                            : QStringLiteral("502 Failed!"));
                }
            }
        }
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        SnackBar::show(this, QStringLiteral("Error: ") + common::failureText(e));
    }
    if (!self)
        co_return;
    // Success, refusal and exception all meet here, so the button comes back in each case and a
    // refused step can be tried again.
    _busy = false;
    _rebuild();
    // Closing comes last so that no member is used once the page may be gone.
    if (done)
        NavigationService::instance().closePopup(this);
}
