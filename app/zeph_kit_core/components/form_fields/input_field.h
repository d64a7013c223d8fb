#pragma once

#include "app/zeph_kit_core/components/form_fields/form_field_style.h"

#include <QString>
#include <QWidget>

#include <optional>

class FormFieldWrapper;
class KitTextEdit;
class QTextDocument;

// A framed text field on the caller's document (the caller owns it and
// reads the entered text from it), with an optional title over the frame.
// Without maxLines it has no line limit and grows with its text. Focus
// changes are kept in `focused` and shown by the frame. Every field is
// framed in style5, whatever style it is given.
class InputField : public QWidget {
    Q_OBJECT
public:
    InputField(std::optional<QString> title, QString hint, QTextDocument *controller, std::optional<int> maxLines,
               FormFieldStyle style, QWidget *parent = nullptr);

    [[nodiscard]] bool focused() const;
    [[nodiscard]] KitTextEdit *editor() const { return _editor; }
    [[nodiscard]] FormFieldWrapper *wrapper() const { return _wrapper; }

private:
    KitTextEdit *_editor;
    FormFieldWrapper *_wrapper;
};

// The kit's text field: an InputField in style5 with the caller's title,
// hint, document and line limit.
class ZKFormTextField final : public InputField {
    Q_OBJECT
public:
    ZKFormTextField(QTextDocument *controller, QString hint, std::optional<QString> title = std::nullopt,
                    std::optional<int> maxLines = std::nullopt, FormFieldStyle style = FormFieldStyle::style5,
                    QWidget *parent = nullptr)
        : InputField(std::move(title), std::move(hint), controller, maxLines, style, parent)
    {
    }
};
