#pragma once

#include "app/zeph_kit_core/theme/theme_icon.h"

#include <QWidget>

#include <functional>

class QLabel;
class ZKTapTarget;

// A count between two framed buttons, minus and plus. The count starts at
// initialValue and stays within [min, max]: a tap at a bound changes and
// reports nothing; a step that would pass a bound stops at it.
class ZKNumericStepper6 : public QWidget {
    Q_OBJECT
public:
    ZKNumericStepper6(int initialValue, double iconSize, double borderRadius, int min, int max, int step,
                      std::function<void(int)> onChanged, QWidget *parent = nullptr);

    [[nodiscard]] int count() const { return _count; }
    [[nodiscard]] ZKTapTarget *minusButton() const { return _minus; }
    [[nodiscard]] ZKTapTarget *plusButton() const { return _plus; }
    [[nodiscard]] QLabel *countLabel() const { return _countLabel; }

private:
    void _incrementCount();
    void _decrementCount();
    ZKTapTarget *_buildIconButton(ZKIcon icon, std::function<void()> action);
    void showCount();

    double _iconSize;
    double _borderRadius;
    int _min;
    int _max;
    int _step;
    std::function<void(int)> _onChanged;
    int _count;
    QLabel *_countLabel = nullptr;
    ZKTapTarget *_minus = nullptr;
    ZKTapTarget *_plus = nullptr;
};
