#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class ZKButton;

// The booking section's filled button: the kit button rounded 15, white on
// the accent colour, or grey with a dimmed title (and no taps) while disabled.
class AppThemeButton final : public QWidget {
    Q_OBJECT
public:
    AppThemeButton(const QString &title, std::function<void()> onTap, std::optional<bool> isDisabled = std::nullopt,
                   QWidget *parent = nullptr);

    [[nodiscard]] ZKButton *button() const { return _button; }

private:
    ZKButton *_button;
};

// The booking section's outline button: white, dark title, a thin dark frame.
class AppThemeOutlineButton final : public QWidget {
    Q_OBJECT
public:
    AppThemeOutlineButton(const QString &title, std::function<void()> onTap, QWidget *parent = nullptr);

    [[nodiscard]] ZKButton *button() const { return _button; }

private:
    ZKButton *_button;
};
