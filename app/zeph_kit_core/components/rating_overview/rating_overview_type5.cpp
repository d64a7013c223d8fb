#include "app/zeph_kit_core/components/rating_overview/rating_overview_type5.h"

#include "app/zeph_kit_core/components/common_components.h"
#include "app/zeph_kit_core/components/custom_texts.h"
#include "app/zeph_kit_core/components/rating_bar/zk_rating_bar.h"
#include "app/zeph_kit_core/components/rating_overview/rating_bar.h"
#include "app/zeph_kit_core/helper/number_text.h"
#include "app/zeph_kit_core/helper/text_lookup.h"
#include "app/zeph_kit_core/theme/kit_theme.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

double ZKRatingOverViewType5::share(qint64 count, qint64 total)
{
    if (total <= 0 || count <= 0)
        return 0;
    return std::min(1.0, static_cast<double>(count) / static_cast<double>(total));
}

ZKRatingOverViewType5::ZKRatingOverViewType5(const OverallRatingModel &overallRating, QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setSpacing(0);
    _ratingText = new BaseText(zkNumberText(overallRating.rating), 48, {.weight = 900, .color = ZKPalette::accent});
    header->addWidget(_ratingText, 0, Qt::AlignVCenter);
    header->addSpacing(10);
    auto *side = new QVBoxLayout;
    side->setSpacing(0);
    _stars = new ZKRatingBar({.starCount = 5,
                              .size = 20,
                              .color = ZKPalette::slate,
                              .initialRating = overallRating.rating,
                              .onRatingChanged = [](double) {}});
    side->addWidget(_stars, 0, Qt::AlignLeft);
    _basedOn = new BaseText(zkTr("Based on") + QLatin1Char(' ') + QString::number(overallRating.numberOfAllRatings) +
                                QLatin1Char(' ') + zkTr("Reviews"),
                            18, {.weight = 200, .color = ZKPalette::slate});
    side->addWidget(_basedOn);
    header->addLayout(side, 1);
    column->addLayout(header);

    column->addSpacing(16);
    column->addWidget(common_components::divider(0.1));
    column->addSpacing(16);

    const qint64 counts[] = {overallRating.numberOf5StarRatings, overallRating.numberOf4StarRatings,
                             overallRating.numberOf3StarRatings, overallRating.numberOf2StarRatings,
                             overallRating.numberOf1StarRatings};
    for (int i = 0; i < 5; ++i) {
        if (i > 0)
            column->addSpacing(5);
        auto *bar =
            new ZKRatingValueBar(zkNumberText(5 - i), share(counts[i], overallRating.numberOfAllRatings), counts[i]);
        _bars << bar;
        column->addWidget(bar);
    }
}
