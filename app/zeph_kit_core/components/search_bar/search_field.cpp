#include "app/zeph_kit_core/components/search_bar/search_field.h"

#include "app/zeph_kit_core/helper/text_lookup.h"
#include "app/zeph_kit_core/theme/kit_fonts.h"
#include "app/zeph_kit_core/theme/kit_theme.h"

QLineEdit *makeSearchField(std::optional<double> textSize, const QColor &textColor, const QColor &hintColor,
                           QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setFrame(false);
    field->setFont(ZKFonts::appDefault(textSize.value_or(ZKSizes::appDefaultTextSize)));
    field->setPlaceholderText(zkTr("Search"));
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, textColor);
    palette.setColor(QPalette::PlaceholderText, hintColor);
    field->setPalette(palette);
    field->setAttribute(Qt::WA_MacShowFocusRect, false);
    return field;
}
