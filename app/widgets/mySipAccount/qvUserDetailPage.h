#pragma once

#include "app/models/myPhone/qvUserModel.h"

#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <memory>

class QVBoxLayout;
class SipJoinModel;

// One user of a PBX join: picture, names and extensions, and what the
// signed-in user may do with that user there (block or unblock, delete an
// extension; for the join's administrators also edit and remove). Closes
// with "reload" after a remove or block the PBX took, with "edit" from Edit.
class QvUserDetailPage final : public QWidget {
    Q_OBJECT
public:
    QvUserDetailPage(QvUserModel user, std::shared_ptr<SipJoinModel> join, QWidget *parent = nullptr);

    // The signed-in user administers the join: its role id there is exactly "admin".
    [[nodiscard]] bool isAdmin() const;
    [[nodiscard]] const QvUserModel &user() const { return _user; }

private:
    void _buildLeftSide();
    [[nodiscard]] QCoro::Task<void> _adminDeleteUser(QString username);
    [[nodiscard]] QCoro::Task<void> _blockCaller();
    [[nodiscard]] QCoro::Task<void> _deleteUserExtension(QString number);
    // True when the PBX answered the request with "statusCode" 200.
    [[nodiscard]] QCoro::Task<bool> _send(Json request);

    QvUserModel _user;
    std::shared_ptr<SipJoinModel> _sipj;
    QWidget *_content = nullptr;
};
