#pragma once

#include "app/models/myContact/contactPhoneModel.h"
#include "app/models/myContact/typeAheadContactPhoneModel.h"
#include "app/widgets/myContact/addContactSheet.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <vector>

class ContactCardGrid;
class FloatingButton;
class QLineEdit;
class ZKEmptyLine;

// The account's phone contacts: loaded once when the page is made, narrowed
// by the beginning of the name as the user types, called with one tap, and
// added to through a sheet.
class SelectPhoneContactPage final : public QWidget {
    Q_OBJECT
public:
    explicit SelectPhoneContactPage(QWidget *parent = nullptr);
    ~SelectPhoneContactPage() override;

    [[nodiscard]] QLineEdit *searchField() const { return _search; }
    [[nodiscard]] const std::vector<ContactPhoneModel> &contacts() const { return _contacts; }
    [[nodiscard]] const std::vector<TypeAheadContactPhoneModel> &shown() const { return _shown; }
    // One card per shown contact, in order.
    [[nodiscard]] QList<QWidget *> cards() const { return _cards; }
    // The columns the grid shows at its current width.
    [[nodiscard]] int columns() const;
    [[nodiscard]] FloatingButton *addButton() const { return _add; }
    [[nodiscard]] AddContactSheet *addContactSheet() const { return _sheet; }
    // True once the first load has ended, whatever it brought.
    [[nodiscard]] bool loaded() const { return _loaded; }

    // 4 columns from 1200 logical pixels, 3 from 900, 2 from 600, 1 below.
    static int columnsFor(int width);

protected:
    void showEvent(QShowEvent *event) override;

private:
    [[nodiscard]] QCoro::Task<void> _fetchContacts();
    QWidget *_buildToInput();
    QWidget *_buildRow(const TypeAheadContactPhoneModel &item);
    void _buildFloatingButtons();
    void _typeaheadContacts(const QString &text);
    void _showAddContactModal();
    void _rebuild();

    std::vector<ContactPhoneModel> _contacts;
    std::vector<TypeAheadContactPhoneModel> _shown;
    QLineEdit *_search = nullptr;
    ContactCardGrid *_grid = nullptr;
    QList<QWidget *> _cards;
    ZKEmptyLine *_empty = nullptr;
    FloatingButton *_add = nullptr;
    QPointer<AddContactSheet> _sheet;
    bool _loaded = false;
};
