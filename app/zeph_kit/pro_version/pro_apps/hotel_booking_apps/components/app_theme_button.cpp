/*
 * Wraps a kit button in a widget of the booking section, once filled and once outlined. Both
 * constructors go through holdButton and differ in the options they hand it, so the shared look,
 * such as the style and the zero margins, is changed there. The kit button it returns stays
 * reachable through button().
 */
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/components/app_theme_button.h"

#include "app/zeph_kit_core/components/buttons/zk_buttons.h"
#include "app/zeph_kit_core/theme/kit_theme.h"

#include <QVBoxLayout>

namespace {

// The holder becomes the button's parent, so Qt deletes both together and _button is never deleted
// by hand. The holder must not have a layout yet, because a widget accepts only one.
ZKButton *holdButton(QWidget *holder, const QString &title, std::function<void()> onTap, const ZKButtonOptions &options)
{
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *button = new ZKButton(ZKButtonStyle::style1, title, std::move(onTap), options, holder);
    layout->addWidget(button);
    return button;
}

} // namespace

AppThemeButton::AppThemeButton(const QString &title, std::function<void()> onTap, std::optional<bool> isDisabled,
                               QWidget *parent)
    : QWidget(parent)
{
    // An isDisabled that is left out counts as enabled.
    _button = holdButton(this, title, std::move(onTap),
                         {.radius = 15,
                          .isDisabled = isDisabled.value_or(false),
                          .backgroundColor = ZKPalette::accent,
                          .disabledBackgroundColor = ZKPalette::grey,
                          .textColor = ZKPalette::white,
                          .disabledTextColor = ZKPalette::white70,
                          .borderColor = ZKPalette::transparent});
}

AppThemeOutlineButton::AppThemeOutlineButton(const QString &title, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent)
{
    _button = holdButton(this, title, std::move(onTap),
                         {.radius = 15,
                          .backgroundColor = ZKPalette::white,
                          .textColor = ZKPalette::darkText,
                          .borderColor = ZKPalette::darkBorder});
}
