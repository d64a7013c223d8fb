#pragma once

#include "app/models/myPhone/qvUserModel.h"
#include "app/widgets/mySipAccount/adminUserForm.h"

#include <QCoro/QCoroTask>

// The form that changes a PBX user's names, role and extensions (one number
// a line). Closes with "reload" after Submit, whatever the PBX answered.
class AdminEditUserPage final : public AdminUserForm {
    Q_OBJECT
public:
    AdminEditUserPage(std::shared_ptr<SipJoinModel> join, QvUserModel user, QWidget *parent = nullptr);

    [[nodiscard]] QPlainTextEdit *extensionsField() const { return _extensions; }

protected:
    void submit() override;
    void refresh() override;

private:
    [[nodiscard]] QCoro::Task<void> _send();

    QvUserModel _user;
    QPlainTextEdit *_extensions = nullptr;
};
