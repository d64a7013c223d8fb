#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class BaseText;
class ZKCheckbox2;
class ZKTapTarget;

// A check box with a title 8 to its right; a tap on either flips the state
// and reports it once. The title is accent, weight 700 when ticked, dark
// text, weight 400 otherwise. The title is the caller's text, shown as is.
class ZKCheckboxWithTitle2 : public QWidget {
    Q_OBJECT
public:
    ZKCheckboxWithTitle2(const QString &title, std::optional<bool> initialValue, std::function<void(bool)> onChanged,
                         QWidget *parent = nullptr);

    [[nodiscard]] bool isSelected() const { return _isSelected; }
    [[nodiscard]] ZKCheckbox2 *checkbox() const { return _checkbox; }
    [[nodiscard]] BaseText *titleText() const { return _title; }
    [[nodiscard]] ZKTapTarget *titleTarget() const { return _titleTarget; }

    void updateHandler();

private:
    void restyle();

    std::function<void(bool)> _onChanged;
    bool _isSelected;
    ZKCheckbox2 *_checkbox = nullptr;
    BaseText *_title = nullptr;
    ZKTapTarget *_titleTarget = nullptr;
};
