#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/feedback/reviews_list.h"

#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/generic_components/page_parts.h"
#include "app/zeph_kit_core/components/navigation_bar.h"
#include "app/zeph_kit_core/components/rating_overview/rating_overview_type5.h"
#include "app/zeph_kit_core/components/review_tile/review_tile_type7.h"
#include "app/zeph_kit_core/components/segment_bar/segment_bar.h"
#include "app/zeph_kit_core/theme/kit_theme.h"

#include <QScrollArea>
#include <QVBoxLayout>

ReviewsList::ReviewsList(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ReviewsList"));
    pageParts::whiteBackground(this);

    for (const Json &row : ReviewModel::dummyData())
        _reviews.push_back(ReviewModel::fromJson(row));

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(new BackNavigationBar());

    auto *content = new QWidget();
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 0, 16, 16);
    column->setSpacing(0);
    column->addWidget(new ZKRatingOverViewType5(overallRatingDummyData()));
    column->addSpacing(50);
    // A segment changes nothing but the bar: the list is the same for all.
    _segmentBar = new ZKSegmentBar([](const GenericItem &) {}, segments(), SegmentType::segmentType1);
    column->addWidget(_segmentBar);
    for (const ReviewModel &review : _reviews) {
        column->addSpacing(10);
        column->addWidget(new ZKReviewTileType7(review));
    }
    column->addStretch(1);
    page->addWidget(pageParts::verticalScroller(content, this), 1);
}

std::vector<GenericItem> ReviewsList::segments()
{
    return {{tr("All") + QStringLiteral("(10)")},
            {QStringLiteral("5.0(10)")},
            {QStringLiteral("4.0(10)")},
            {QStringLiteral("3.0(10)")},
            {QStringLiteral("2.0(10)")}};
}
