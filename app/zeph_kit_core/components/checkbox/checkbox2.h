#pragma once

#include <QWidget>

#include <functional>

class ZKDecoratedBox;
class ZKIconWidget;

// A square check box, 20 by 20: the accent check mark and frame when
// ticked, the dark border otherwise. A tap flips the value, reports it,
// then redraws.
class ZKCheckbox2 : public QWidget {
    Q_OBJECT
public:
    ZKCheckbox2(bool value, std::function<void(bool)> onChanged, QWidget *parent = nullptr);

    [[nodiscard]] bool value() const { return _value; }
    // Shows a value that the owner decided (no report).
    void setValue(bool value);
    [[nodiscard]] ZKDecoratedBox *frame() const { return _frame; }

private:
    void toggle();
    void redraw();

    bool _value;
    std::function<void(bool)> _onChanged;
    ZKDecoratedBox *_frame = nullptr;
    ZKIconWidget *_mark = nullptr;
};
