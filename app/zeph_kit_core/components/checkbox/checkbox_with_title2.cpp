#include "app/zeph_kit_core/components/checkbox/checkbox_with_title2.h"

#include "app/zeph_kit_core/components/checkbox/checkbox2.h"
#include "app/zeph_kit_core/components/custom_texts.h"
#include "app/zeph_kit_core/extensions/widget_extension/gesture_extension.h"
#include "app/zeph_kit_core/theme/kit_theme.h"

#include <QHBoxLayout>

ZKCheckboxWithTitle2::ZKCheckboxWithTitle2(const QString &title, std::optional<bool> initialValue,
                                           std::function<void(bool)> onChanged, QWidget *parent)
    : QWidget(parent), _onChanged(std::move(onChanged)), _isSelected(initialValue.value_or(false))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(ZKSizes::checkboxTitleGap);
    _checkbox = new ZKCheckbox2(_isSelected, [this](bool) { updateHandler(); });
    _title = new BaseText(title, ZKSizes::appDefaultTextSize);
    _titleTarget = GestureExtension::tapGesture(_title, [this] { updateHandler(); });
    row->addWidget(_checkbox, 0, Qt::AlignVCenter);
    row->addWidget(_titleTarget, 1, Qt::AlignVCenter);
    restyle();
}

void ZKCheckboxWithTitle2::updateHandler()
{
    _isSelected = !_isSelected;
    restyle();
    if (_onChanged)
        _onChanged(_isSelected);
}

void ZKCheckboxWithTitle2::restyle()
{
    _checkbox->setValue(_isSelected);
    _title->setColor(_isSelected ? ZKPalette::accent : ZKPalette::darkText);
    _title->setWeight(_isSelected ? 700 : 400);
}
