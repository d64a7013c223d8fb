#include "app/zeph_kit_core/components/price_tags/price_tag.h"

#include "app/zeph_kit_core/components/custom_texts.h"
#include "app/zeph_kit_core/helper/number_text.h"
#include "app/zeph_kit_core/theme/kit_theme.h"

#include <QHBoxLayout>

QString PriceMediumTag::priceText(const QString &currency, double value)
{
    return currency + QLatin1Char(' ') + zkNumberText(value);
}

PriceMediumTag::PriceMediumTag(double price, double salePrice, const QString &currency, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // A comparison with a value that is not a number is false: one price.
    if (salePrice < price) {
        _regular = new BaseText(priceText(currency, price), 16,
                                {.weight = 900, .color = ZKPalette::red, .decoration = TextDecoration::lineThrough});
        _sale = new BaseText(priceText(currency, salePrice), 20, {.weight = 700, .color = ZKPalette::successGreen});
        row->addWidget(_regular, 0, Qt::AlignVCenter);
        row->addSpacing(8);
    } else {
        _sale = new BaseText(priceText(currency, salePrice), 14, {.weight = 700, .color = ZKPalette::slate});
    }
    row->addWidget(_sale, 0, Qt::AlignVCenter);
    row->addStretch(1);
}
