#pragma once

#include "app/zeph_kit_core/components/form_fields/form_field_style.h"

#include <QString>
#include <QWidget>

#include <optional>

class BaseText;
class FormFieldWrapper;
class KitTextEdit;
class QTextDocument;
class ZKTapTarget;

// A framed mobile-number field: a dialling-code button, which opens the
// country picker and shows the chosen country's code ("+1" until one is
// chosen), and a one-line number field on the caller's document. The code
// is shown on the button only; the caller reads the typed number from its
// document. Framed in style5, whatever style it is given.
class RoundedInputMobileNumberField : public QWidget {
    Q_OBJECT
public:
    RoundedInputMobileNumberField(QString hint, QTextDocument *controller, FormFieldStyle style,
                                  std::optional<QString> dialCode = std::nullopt, QWidget *parent = nullptr);

    [[nodiscard]] bool focused() const;
    [[nodiscard]] std::optional<QString> dialCode() const { return _dialCode; }
    // The code the button shows.
    [[nodiscard]] QString shownCode() const;
    [[nodiscard]] ZKTapTarget *codeButton() const { return _codeButton; }
    [[nodiscard]] KitTextEdit *editor() const { return _editor; }
    [[nodiscard]] FormFieldWrapper *wrapper() const { return _wrapper; }

private:
    void setDialCode(const QString &code);

    std::optional<QString> _dialCode;
    BaseText *_codeText;
    ZKTapTarget *_codeButton;
    KitTextEdit *_editor;
    FormFieldWrapper *_wrapper;
};

// The kit's mobile-number field, with no code chosen yet.
class ZKFormFieldMobileTextField final : public RoundedInputMobileNumberField {
    Q_OBJECT
public:
    ZKFormFieldMobileTextField(QTextDocument *controller, QString hint, FormFieldStyle style = FormFieldStyle::style5,
                               QWidget *parent = nullptr)
        : RoundedInputMobileNumberField(std::move(hint), controller, style, std::nullopt, parent)
    {
    }
};
