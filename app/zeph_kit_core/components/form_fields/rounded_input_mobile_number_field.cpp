#include "app/zeph_kit_core/components/form_fields/rounded_input_mobile_number_field.h"

#include "app/zeph_kit_core/components/country_picker/country_picker.h"
#include "app/zeph_kit_core/components/custom_texts.h"
#include "app/zeph_kit_core/components/form_fields/form_field_wrapper.h"
#include "app/zeph_kit_core/components/form_fields/kit_text_edit.h"
#include "app/zeph_kit_core/components/material_glyph.h"
#include "app/zeph_kit_core/extensions/widget_extension/gesture_extension.h"
#include "app/zeph_kit_core/theme/kit_theme.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace {
constexpr int kCodeButtonWidth = 80;
constexpr double kArrowSize = 24;
} // namespace

RoundedInputMobileNumberField::RoundedInputMobileNumberField(QString hint, QTextDocument *controller, FormFieldStyle,
                                                             std::optional<QString> dialCode, QWidget *parent)
    : QWidget(parent), _dialCode(std::move(dialCode))
{
    auto *rowBox = new QWidget;
    auto *row = new QHBoxLayout(rowBox);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto *code = new QWidget;
    auto *codeRow = new QHBoxLayout(code);
    codeRow->setContentsMargins(0, 0, 0, 0);
    codeRow->setSpacing(0);
    _codeText = new BodyMediumText(shownCode(), {.weight = 600, .color = ZKPalette::darkText}, code);
    codeRow->addStretch(1);
    codeRow->addWidget(_codeText, 0, Qt::AlignVCenter);
    codeRow->addStretch(1);
    codeRow->addWidget(new MaterialGlyphView({MaterialGlyph::arrowDropDown}, kArrowSize, ZKPalette::slate, code), 0,
                       Qt::AlignVCenter);
    codeRow->addStretch(1);
    const QPointer<RoundedInputMobileNumberField> self(this);
    _codeButton = GestureExtension::tapGesture(code, [self] {
        if (!self)
            return;
        showZKCountyPicker(self, [self](const Country &country) {
            // The field may be gone by the time a country is picked.
            if (self)
                self->setDialCode(country.dialCode);
        });
    });
    _codeButton->setObjectName(QStringLiteral("dialCodeButton"));
    _codeButton->setFeedback(true);
    _codeButton->setCursor(Qt::PointingHandCursor);
    _codeButton->setFixedWidth(kCodeButtonWidth);
    row->addWidget(_codeButton);

    _editor = new KitTextEdit(controller, hint, 1, ZKPalette::darkText, ZKPalette::darkText, rowBox);
    // A keyboard hint only: any character can be typed.
    _editor->setInputMethodHints(Qt::ImhPreferNumbers);
    row->addWidget(_editor, 1);

    _wrapper = new FormFieldWrapper(rowBox, std::nullopt, false, FormFieldStyle::style5, this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_wrapper);
    _wrapper->followFocusOf(_editor);
}

bool RoundedInputMobileNumberField::focused() const
{
    return _wrapper->focused();
}

QString RoundedInputMobileNumberField::shownCode() const
{
    return _dialCode.value_or(QStringLiteral("+1"));
}

void RoundedInputMobileNumberField::setDialCode(const QString &code)
{
    _dialCode = code;
    _codeText->setText(shownCode());
}
