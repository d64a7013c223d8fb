#pragma once

#include "app/widgets/mySipAccount/adminUserForm.h"

#include <QCoro/QCoroTask>

// The form that adds a user (or an extension for a user) to a PBX join; the
// e-mail address is the new user's user name. Closes without a result.
class AdminAddUserPage final : public AdminUserForm {
    Q_OBJECT
public:
    explicit AdminAddUserPage(std::shared_ptr<SipJoinModel> join, QWidget *parent = nullptr);

    [[nodiscard]] QLineEdit *emailField() const { return _email; }
    [[nodiscard]] QLineEdit *extensionField() const { return _extension; }
    // The text under the buttons; empty when the last Submit passed.
    [[nodiscard]] QString validation() const { return _validation; }

protected:
    void submit() override;
    void refresh() override;

private:
    [[nodiscard]] QCoro::Task<void> _send();

    QLineEdit *_email = nullptr;
    QLineEdit *_extension = nullptr;
    QString _validation;
    class QLabel *_validationLine = nullptr;
};
