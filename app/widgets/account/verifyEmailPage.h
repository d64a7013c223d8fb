#pragma once

#include <QString>
#include <QWidget>

// The e-mail verification page for one address. This stand-in only shows the
// address and closes again; the verification steps come with the account
// pages. The real page sends "VERIFY_EMAIL" (emailVerification::request) and
// closes with the result "reload" (pageResult::close) once a code is accepted.
class VerifyEmailPage final : public QWidget {
    Q_OBJECT
public:
    explicit VerifyEmailPage(const QString &emailaddress, QWidget *parent = nullptr);

    [[nodiscard]] QString emailaddress() const { return _emailaddress_value; }

private:
    QString _emailaddress_value;
};
