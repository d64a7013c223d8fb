#include "app/widgets/myContact/addContactSheet.h"

#include "app/zeph_kit_core/components/buttons/zk_buttons.h"
#include "app/zeph_kit_core/components/form_fields/input_field.h"
#include "app/zeph_kit_core/helper/navigation_service.h"
#include "app/zeph_kit_core/theme/kit_fonts.h"
#include "app/zeph_kit_core/theme/kit_theme.h"
#include "base/async.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

QLabel *errorLine(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(ZKFonts::text(12, 500));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(ZKPalette::css(ZKPalette::red)));
    label->setWordWrap(true);
    label->hide();
    return label;
}

void showError(QLabel *label, const QString &text)
{
    label->setText(text);
    label->setVisible(!text.isEmpty());
}

} // namespace

AddContactSheet::AddContactSheet(Store store, std::function<void(const ContactPhoneModel &)> saved, QWidget *parent)
    : QWidget(parent), _store(std::move(store)), _saved(std::move(saved)), _name(new QTextDocument(this)),
      _phone(new QTextDocument(this))
{
    setObjectName(QStringLiteral("addContactSheet"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(8);
    auto *title = new QLabel(QStringLiteral("Add New Contact"), this);
    title->setTextFormat(Qt::PlainText);
    title->setFont(ZKFonts::text(20, 700));
    column->addWidget(title);
    column->addWidget(
        new ZKFormTextField(_name, QStringLiteral("Name"), std::nullopt, 1, FormFieldStyle::style5, this));
    _nameError = errorLine(this);
    column->addWidget(_nameError);
    column->addWidget(
        new ZKFormTextField(_phone, QStringLiteral("Phone Number"), std::nullopt, 1, FormFieldStyle::style5, this));
    _phoneError = errorLine(this);
    column->addWidget(_phoneError);
    _saveError = errorLine(this);
    column->addWidget(_saveError);
    _save = new ZKButton(
        ZKButtonStyle::style1, QStringLiteral("Save"), [this] { save(); }, {}, this);
    _save->setObjectName(QStringLiteral("saveContact"));
    column->addWidget(_save);
    column->addStretch(1);
}

void AddContactSheet::keyPressEvent(QKeyEvent *event)
{
    const bool plain = event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        event->accept();
        save();
        return;
    }
    QWidget::keyPressEvent(event);
}

QString AddContactSheet::nameError() const
{
    return _nameError->text();
}

QString AddContactSheet::phoneError() const
{
    return _phoneError->text();
}

QString AddContactSheet::saveError() const
{
    return _saveError->text();
}

void AddContactSheet::save()
{
    if (_saving)
        return;
    // Only an empty field fails; one of blanks passes and is saved trimmed.
    const QString name = _name->toPlainText();
    const QString phone = _phone->toPlainText();
    showError(_nameError, name.isEmpty() ? QStringLiteral("Enter name") : QString());
    showError(_phoneError, phone.isEmpty() ? QStringLiteral("Enter phone number") : QString());
    if (name.isEmpty() || phone.isEmpty())
        return;
    ContactPhoneModel contact(phone.trimmed(), name.trimmed());
    detach(_saveContact(std::move(contact)), QStringLiteral("UPSERT_CONTACTPHONE"));
}

QCoro::Task<void> AddContactSheet::_saveContact(ContactPhoneModel contact)
{
    QPointer<AddContactSheet> self(this);
    _saving = true;
    showError(_saveError, QString());
    bool stored = false;
    try {
        stored = _store ? co_await _store(contact) : false;
    } catch (const std::exception &) {
        stored = false;
    }
    if (!self)
        co_return;
    _saving = false;
    if (!stored) {
        showError(_saveError, tr("The contact could not be saved. Please try again."));
        co_return;
    }
    if (_saved)
        _saved(contact);
    NavigationService::instance().closePopup(this);
}
