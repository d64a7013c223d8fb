#pragma once

#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedLayout;

// The e-mail verification page for one address: opening it has a code
// mailed ("VERIFY_EMAIL", emailVerification::request); the code typed back
// is checked, and once accepted the page closes with the result "reload"
// (pageResult::close).
class VerifyEmailPage final : public QWidget {
    Q_OBJECT
public:
    explicit VerifyEmailPage(const QString &emailaddress, QWidget *parent = nullptr);

    [[nodiscard]] QString emailaddress() const { return _emailaddress_value; }
    // 0: the start view; 1: the code view.
    [[nodiscard]] int viewState() const { return _viewState; }
    [[nodiscard]] QString message() const { return _message; }
    [[nodiscard]] QLineEdit *codeField() const { return _code; }
    [[nodiscard]] QPushButton *startButton() const { return _start; }
    [[nodiscard]] QPushButton *submitButton() const { return _submit; }
    [[nodiscard]] QPushButton *resendButton() const { return _resend; }

private:
    void loadVerification(const QString &verifyData, int verifyState);
    [[nodiscard]] QCoro::Task<void> _request(QString verifyData, int verifyState);
    void _rebuild();

    QString _emailaddress_value;
    int _viewState = 0;
    QString _message;
    QStackedLayout *_views = nullptr;
    QLineEdit *_code = nullptr;
    QPushButton *_start = nullptr;
    QPushButton *_submit = nullptr;
    QPushButton *_resend = nullptr;
    QWidget *_messageCard = nullptr;
    QLabel *_messageText = nullptr;
};
