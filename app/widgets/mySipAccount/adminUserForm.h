#pragma once

#include "app/models/myPhone/sipRoleModel.h"

#include <QColor>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;
class SipJoinModel;

// What the add and the edit form of a PBX user share: the white page with
// its title, the role field with its menu, the e-mail block (check box,
// subject, body) and the row of Submit, refresh and close. Each form adds
// its own fields and acts on the three buttons.
class AdminUserForm : public QWidget {
    Q_OBJECT
public:
    [[nodiscard]] QLineEdit *roleField() const { return _role; }
    [[nodiscard]] QLineEdit *firstnameField() const { return _firstname; }
    [[nodiscard]] QLineEdit *lastnameField() const { return _lastname; }
    [[nodiscard]] QCheckBox *emailFlag() const { return _emailFlag; }
    [[nodiscard]] QLineEdit *subjectField() const { return _subject; }
    [[nodiscard]] QPlainTextEdit *bodyField() const { return _body; }
    [[nodiscard]] QAbstractButton *submitButton() const { return _submit; }
    [[nodiscard]] QAbstractButton *refreshButton() const { return _refresh; }
    [[nodiscard]] QAbstractButton *closeButton() const { return _close; }
    // The role menu while it is open.
    [[nodiscard]] QMenu *roleMenu() const { return _menu; }

    // The check box's fill: blue while pressed, hovered or focused, red otherwise.
    [[nodiscard]] static QColor _getColor(bool pressed, bool hovered, bool focused);

    static inline const QString subjectText = QStringLiteral("Extension request.");
    static inline const QString bodyText =
        QStringLiteral("Hi, your extension # is ready. Download the quorvel app now.");

protected:
    AdminUserForm(std::shared_ptr<SipJoinModel> join, const QString &title, int maxWidth, QWidget *parent);

    // The column the form's rows go into, in order.
    [[nodiscard]] QVBoxLayout *rows() const { return _rows; }
    // The role field with its menu button, as a row.
    QWidget *roleRow();
    // "Firstname" and "Lastname" side by side, as a row.
    QWidget *namesRow();
    // The e-mail block and the buttons, after the form's own rows.
    void addEmailBlockAndButtons(bool emailFlag);
    void _loadRoles();
    void _showPopupRoles();

    virtual void submit() = 0;
    virtual void refresh() = 0;

    std::shared_ptr<SipJoinModel> _sipj;
    std::vector<SipRoleModel> _roles;
    QLineEdit *_role = nullptr;
    QLineEdit *_firstname = nullptr;
    QLineEdit *_lastname = nullptr;
    QCheckBox *_emailFlag = nullptr;
    QLineEdit *_subject = nullptr;
    QPlainTextEdit *_body = nullptr;

private:
    QVBoxLayout *_rows = nullptr;
    QWidget *_roleHolder = nullptr;
    QAbstractButton *_submit = nullptr;
    QAbstractButton *_refresh = nullptr;
    QAbstractButton *_close = nullptr;
    QPointer<QMenu> _menu;
};
