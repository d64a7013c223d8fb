#include "app/zeph_kit_core/components/checkbox/checkbox2.h"

#include "app/zeph_kit_core/extensions/widget_extension/decoration_extension.h"
#include "app/zeph_kit_core/extensions/widget_extension/gesture_extension.h"
#include "app/zeph_kit_core/theme/theme_icon.h"

#include <QVBoxLayout>

ZKCheckbox2::ZKCheckbox2(bool value, std::function<void(bool)> onChanged, QWidget *parent)
    : QWidget(parent), _value(value), _onChanged(std::move(onChanged))
{
    auto *square = new QWidget;
    square->setFixedSize(ZKSizes::checkboxSize, ZKSizes::checkboxSize);
    auto *inner = new QVBoxLayout(square);
    inner->setContentsMargins(0, 0, 0, 0);
    _mark = new ZKIconWidget(ZKIcon::checkMark, ZKSizes::checkboxMarkSize, ZKPalette::accent);
    inner->addWidget(_mark, 0, Qt::AlignCenter);
    _frame = DecorationExtension::border(square, ZKSizes::checkboxRadius, ZKSizes::checkboxBorder);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(GestureExtension::tapGesture(_frame, [this] { toggle(); }));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    redraw();
}

void ZKCheckbox2::setValue(bool value)
{
    _value = value;
    redraw();
}

void ZKCheckbox2::toggle()
{
    _value = !_value;
    if (_onChanged)
        _onChanged(_value);
    redraw();
}

void ZKCheckbox2::redraw()
{
    _mark->setVisible(_value);
    _frame->setBorderColor(_value ? ZKPalette::accent : ZKPalette::darkBorder);
}
