#include "app/zeph_kit_core/components/custom_texts.h"
#include "app/zeph_kit_core/components/kit_box.h"
#include "app/zeph_kit_core/components/rating_flags/rating_flag_parts.h"
#include "app/zeph_kit_core/components/rating_flags/rating_minimal_view1.h"
#include "app/zeph_kit_core/components/rating_flags/rating_minimal_view2.h"
#include "app/zeph_kit_core/components/rating_flags/rating_minimal_view3.h"
#include "app/zeph_kit_core/helper/text_lookup.h"
#include "app/zeph_kit_core/theme/kit_theme.h"
#include "app/zeph_kit_core/theme/theme_icon.h"

#include <QHBoxLayout>

namespace rating_flag {

ZKBox *chip(std::optional<QColor> fill, double radius, QMargins padding, QHBoxLayout **row, QWidget *parent)
{
    auto *box = new ZKBox(parent);
    box->setFill(fill);
    box->setRadius(radius);
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(padding);
    layout->setSpacing(0);
    *row = layout;
    return box;
}

QWidget *star(double size, const QColor &color)
{
    return new ZKIconWidget(ZKIcon::star, size, color);
}

QWidget *text(const QString &text, double size, int weight, const QColor &color)
{
    auto *view = new BaseText(text, size, {.weight = weight, .color = color});
    view->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return view;
}

void fitToContent(QWidget *flag, QWidget *content)
{
    auto *box = new QHBoxLayout(flag);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(content);
    flag->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

} // namespace rating_flag

using namespace rating_flag;

ZKRatingAndReviewStyle1::ZKRatingAndReviewStyle1(const QString &rating, QWidget *parent) : QWidget(parent)
{
    QHBoxLayout *row = nullptr;
    ZKBox *box = chip(ZKPalette::accent, 4, QMargins(5, 5, 5, 5), &row, this);
    row->addWidget(star(15, ZKPalette::white), 0, Qt::AlignVCenter);
    row->addSpacing(4);
    row->addWidget(text(rating, ZKSizes::appDefaultTextSize, ZKSizes::defaultTextWeight, ZKPalette::white), 0,
                   Qt::AlignVCenter);
    fitToContent(this, box);
}

ZKRatingAndReviewStyle2::ZKRatingAndReviewStyle2(const QString &rating, const QString &reviews, const QColor &chipColor,
                                                 QWidget *parent)
    : QWidget(parent)
{
    QHBoxLayout *row = nullptr;
    ZKBox *box = chip(chipColor, 4, QMargins(4, 4, 4, 4), &row, this);
    row->addWidget(star(12, ZKPalette::accent), 0, Qt::AlignVCenter);
    row->addSpacing(4);
    row->addWidget(text(rating, 12, 700, ZKPalette::darkText), 0, Qt::AlignVCenter);
    row->addSpacing(4);
    row->addWidget(text(QLatin1Char('(') + reviews + QLatin1Char(')'), 12, 700, ZKPalette::darkText), 0,
                   Qt::AlignVCenter);
    fitToContent(this, box);
}

ZKRatingAndReviewStyle2Large::ZKRatingAndReviewStyle2Large(const QString &rating, const QString &reviews,
                                                           QWidget *parent)
    : QWidget(parent), _reviewsText(QLatin1Char('(') + reviews + QLatin1Char(' ') + zkTr("Reviews") + QLatin1Char(')'))
{
    QHBoxLayout *row = nullptr;
    ZKBox *box = chip(std::nullopt, 0, QMargins(), &row, this);
    row->addWidget(star(20, ZKPalette::accent), 0, Qt::AlignVCenter);
    row->addSpacing(4);
    row->addWidget(text(rating, 18, 700, ZKPalette::darkText), 0, Qt::AlignVCenter);
    row->addSpacing(4);
    row->addWidget(text(_reviewsText, 18, 600, ZKPalette::darkText), 0, Qt::AlignVCenter);
    fitToContent(this, box);
}

ZKRatingAndReviewStyle3::ZKRatingAndReviewStyle3(const QString &rating, const QString &reviews, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    QHBoxLayout *inner = nullptr;
    QColor pale = ZKPalette::accent;
    pale.setAlphaF(0.1F);
    ZKBox *box = chip(pale, 10, QMargins(8, 0, 8, 0), &inner, this);
    box->setFixedSize(60, 30);
    inner->addWidget(star(15, ZKPalette::accent), 0, Qt::AlignVCenter);
    inner->addSpacing(5);
    inner->addWidget(text(rating, 12, 600, ZKPalette::darkText), 0, Qt::AlignVCenter);
    inner->addStretch(1);
    row->addWidget(box, 0, Qt::AlignVCenter);
    row->addSpacing(4);
    row->addWidget(text(QStringLiteral("|"), 12, 700, ZKPalette::darkText), 0, Qt::AlignVCenter);
    row->addSpacing(4);
    row->addWidget(text(reviews + QLatin1Char(' ') + zkTr("Reviews"), 12, 600, ZKPalette::darkText), 0,
                   Qt::AlignVCenter);
    row->addStretch(1);
}
