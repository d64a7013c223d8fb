#include "app/zeph_kit_core/components/review_tile/review_tile_type7.h"

#include "app/zeph_kit_core/components/custom_texts.h"
#include "app/zeph_kit_core/components/image/image1.h"
#include "app/zeph_kit_core/components/kit_box.h"
#include "app/zeph_kit_core/components/rating_overview/rating_star.h"
#include "app/zeph_kit_core/extensions/widget_extension/generic_widget_extension.h"
#include "app/zeph_kit_core/theme/kit_theme.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

ZKReviewTileType7::ZKReviewTileType7(const ReviewModel &review, std::optional<QColor> backgroundColor, QWidget *parent)
    : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *box = new ZKBox;
    box->setFill(backgroundColor.value_or(ZKPalette::lightFill));
    box->setRadius(10);
    outer->addWidget(box);

    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(0);
    auto *picture = ClipRectExtension::round(new ZKImage1(review.senderImage, 50, 50, BoxFit::cover), 10);
    picture->setFixedSize(50, 50);
    row->addWidget(picture, 0, Qt::AlignTop);
    row->addSpacing(10);

    auto *column = new QVBoxLayout;
    column->setSpacing(0);
    auto *top = new QHBoxLayout;
    top->setSpacing(0);
    top->addWidget(new BaseText(review.senderName, 17, {.weight = 600}), 1, Qt::AlignTop);
    top->addWidget(new BaseText(review.time, 12, {.weight = 200, .color = ZKPalette::slate}), 0, Qt::AlignTop);
    column->addLayout(top);
    _stars = new ZKRatingStar(review.rating, 15);
    _stars->setFixedWidth(80);
    column->addWidget(_stars, 0, Qt::AlignLeft);
    column->addSpacing(15);
    column->addWidget(new BaseText(review.reviewMsg, 14, {.weight = 600}));
    row->addLayout(column, 1);
}
