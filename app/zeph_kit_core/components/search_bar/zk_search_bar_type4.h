#pragma once

#include "app/zeph_kit_core/components/kit_box.h"

#include <QString>

#include <functional>
#include <optional>

class QLineEdit;
class ZKTapTarget;

// A one-line search input that reports what is typed: every edit goes to
// onChanged, Enter goes to onSubmit with the current text, and the search
// icon repeats the last edit's text when it has three characters or more.
class ZKSearchBarType4 final : public ZKBox {
    Q_OBJECT
public:
    ZKSearchBarType4(std::function<void(const QString &)> onChanged, std::function<void(const QString &)> onSubmit,
                     double radius = 15, int height = 50, double iconSize = 20, double borderWidth = 0.5,
                     double shadowOpacity = 0.4, QWidget *parent = nullptr);

    [[nodiscard]] QLineEdit *field() const { return _field; }
    [[nodiscard]] ZKTapTarget *searchIcon() const { return _icon; }
    [[nodiscard]] std::optional<QString> lastText() const { return _lastText; }

private:
    std::function<void(const QString &)> _onChanged;
    std::function<void(const QString &)> _onSubmit;
    std::optional<QString> _lastText;
    QLineEdit *_field;
    ZKTapTarget *_icon;
};
