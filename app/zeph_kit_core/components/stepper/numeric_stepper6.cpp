#include "app/zeph_kit_core/components/stepper/numeric_stepper6.h"

#include "app/zeph_kit_core/components/custom_texts.h"
#include "app/zeph_kit_core/extensions/widget_extension/decoration_extension.h"
#include "app/zeph_kit_core/extensions/widget_extension/generic_widget_extension.h"

#include <QHBoxLayout>
#include <QLabel>

ZKNumericStepper6::ZKNumericStepper6(int initialValue, double iconSize, double borderRadius, int min, int max, int step,
                                     std::function<void(int)> onChanged, QWidget *parent)
    : QWidget(parent), _iconSize(iconSize), _borderRadius(borderRadius), _min(min), _max(max), _step(step),
      _onChanged(std::move(onChanged)), _count(initialValue)
{
    setFixedHeight(ZKSizes::stepperHeight);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    _minus = _buildIconButton(ZKIcon::minus, [this] { _decrementCount(); });
    _plus = _buildIconButton(ZKIcon::plus, [this] { _incrementCount(); });
    _countLabel = makeAppText(QString(), ZKSizes::appDefaultTextSize, 400, ZKPalette::darkText);
    _countLabel->setAlignment(Qt::AlignCenter);
    row->addWidget(_minus, 0, Qt::AlignVCenter);
    row->addSpacing(ZKSizes::stepperCountGap);
    row->addWidget(_countLabel, 0, Qt::AlignVCenter);
    row->addSpacing(ZKSizes::stepperCountGap);
    row->addWidget(_plus, 0, Qt::AlignVCenter);
    showCount();
}

ZKTapTarget *ZKNumericStepper6::_buildIconButton(ZKIcon icon, std::function<void()> action)
{
    auto *glyph = new ZKIconWidget(icon, _iconSize);
    QWidget *framed = DecorationExtension::border(PaddingExtension::p(glyph, ZKSizes::stepperButtonPadding),
                                                  _borderRadius, ZKSizes::stepperBorder, ZKPalette::darkBorder);
    ZKTapTarget *button = GestureExtension::tapGesture(framed, std::move(action));
    button->setFeedback(true);
    return button;
}

void ZKNumericStepper6::_incrementCount()
{
    if (_count >= _max)
        return;
    _count = std::min(_count + _step, _max);
    showCount();
    if (_onChanged)
        _onChanged(_count);
}

void ZKNumericStepper6::_decrementCount()
{
    if (_count <= _min)
        return;
    _count = std::max(_count - _step, _min);
    showCount();
    if (_onChanged)
        _onChanged(_count);
}

void ZKNumericStepper6::showCount()
{
    _countLabel->setText(QString::number(_count));
}
