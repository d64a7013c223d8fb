#pragma once

#include "app/zeph_kit_core/components/kit_box.h"

#include <optional>

class QLineEdit;
class ZKTapTarget;

// A one-line search input with an optional back arrow that goes back one
// page. It reports nothing: its callers only show it. The typed text lives
// as long as the bar.
class ZKSearchBarType1 final : public ZKBox {
    Q_OBJECT
public:
    explicit ZKSearchBarType1(std::optional<bool> showBack = std::nullopt, std::optional<double> radius = std::nullopt,
                              int padding = 8, int height = 50, double borderWidth = 0.5, double iconSize = 20,
                              QWidget *parent = nullptr);

    [[nodiscard]] QLineEdit *field() const { return _field; }
    // The back arrow, or null when it is not shown.
    [[nodiscard]] ZKTapTarget *backButton() const { return _back; }

private:
    QLineEdit *_field;
    ZKTapTarget *_back = nullptr;
};
