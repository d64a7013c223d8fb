#pragma once

#include <QWidget>

#include <QCoro/QCoroTask>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedLayout;
class SplashSheet;

// The password reset in three steps: ask for a code by e-mail, enter the
// code, set the new password ("/api/pwdreset"). On success the page leaves
// the user name and the new password in Globals::login and closes.
class PwdResetPage final : public QWidget {
    Q_OBJECT
public:
    explicit PwdResetPage(QWidget *parent = nullptr);

    [[nodiscard]] int step() const { return _step; }
    [[nodiscard]] bool isBusy() const { return _busy; }
    [[nodiscard]] QLineEdit *emailField() const { return _email; }
    [[nodiscard]] QLineEdit *codeField() const { return _code; }
    [[nodiscard]] QLineEdit *passwordField() const { return _password; }
    [[nodiscard]] QLineEdit *confirmField() const { return _confirm; }
    [[nodiscard]] QPushButton *mainButton() const { return _main; }
    [[nodiscard]] QPushButton *cancelButton() const { return _cancel; }

    // Shown instead of a request when the two new passwords differ.
    static QString mismatchText();

private:
    [[nodiscard]] QCoro::Task<void> _nextStep();
    void _rebuild();

    int _step = 0;
    bool _busy = false;
    SplashSheet *_sheet = nullptr;
    QStackedLayout *_steps = nullptr;
    QLineEdit *_email = nullptr;
    QLineEdit *_code = nullptr;
    QLineEdit *_password = nullptr;
    QLineEdit *_confirm = nullptr;
    QPushButton *_main = nullptr;
    QWidget *_loader = nullptr;
    QPushButton *_cancel = nullptr;
};
