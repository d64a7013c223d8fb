#pragma once

#include "app/models/myContact/contactPhoneModel.h"

#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>

class QLabel;
class QTextDocument;
class ZKButton;
class ZKFormTextField;

// The sheet for a new phone contact: "Name" and "Phone Number", both
// required, and "Save". Save hands the trimmed contact to the store and
// closes the sheet only when the store took it; otherwise the sheet stays
// open with what was typed and says that the contact was not saved.
class AddContactSheet final : public QWidget {
    Q_OBJECT
public:
    // store saves the contact and answers whether it was stored; saved runs
    // with the contact once it was.
    using Store = std::function<QCoro::Task<bool>(ContactPhoneModel)>;
    AddContactSheet(Store store, std::function<void(const ContactPhoneModel &)> saved, QWidget *parent = nullptr);

    [[nodiscard]] QTextDocument *nameController() const { return _name; }
    [[nodiscard]] QTextDocument *phoneController() const { return _phone; }
    [[nodiscard]] ZKButton *saveButton() const { return _save; }
    // The check texts under the fields ("Enter name", "Enter phone number"),
    // empty while a field passes; and the line shown when a save was refused.
    [[nodiscard]] QString nameError() const;
    [[nodiscard]] QString phoneError() const;
    [[nodiscard]] QString saveError() const;
    [[nodiscard]] bool isSaving() const { return _saving; }

    void save();

protected:
    // Enter in either field saves, as "Save" does.
    void keyPressEvent(QKeyEvent *event) override;

private:
    [[nodiscard]] QCoro::Task<void> _saveContact(ContactPhoneModel contact);

    Store _store;
    std::function<void(const ContactPhoneModel &)> _saved;
    QTextDocument *_name;
    QTextDocument *_phone;
    QLabel *_nameError;
    QLabel *_phoneError;
    QLabel *_saveError;
    ZKButton *_save;
    bool _saving = false;
};
