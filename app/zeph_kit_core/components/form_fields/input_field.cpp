#include "app/zeph_kit_core/components/form_fields/input_field.h"

#include "app/zeph_kit_core/components/form_fields/form_field_wrapper.h"
#include "app/zeph_kit_core/components/form_fields/kit_text_edit.h"
#include "app/zeph_kit_core/theme/kit_theme.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {
const QColor kHintColor = ZKPalette::argb(0xFF1B1212);
} // namespace

InputField::InputField(std::optional<QString> title, QString hint, QTextDocument *controller,
                       std::optional<int> maxLines, FormFieldStyle, QWidget *parent)
    : QWidget(parent)
{
    auto *inset = new QWidget;
    auto *row = new QHBoxLayout(inset);
    row->setContentsMargins(8, 0, 8, 0);
    _editor = new KitTextEdit(controller, hint, maxLines, ZKPalette::darkText, kHintColor, inset);
    row->addWidget(_editor);
    _wrapper = new FormFieldWrapper(inset, std::move(title), false, FormFieldStyle::style5, this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_wrapper);
    _wrapper->followFocusOf(_editor);
}

bool InputField::focused() const
{
    return _wrapper->focused();
}
