#pragma once

#include "app/zeph_kit_core/model/overall_rating_overview_model.h"

#include <QList>
#include <QWidget>

class BaseText;
class ZKRatingBar;
class ZKRatingValueBar;

// A rating summary: the average in large accent figures beside its stars
// and the number of reviews, a divider, and one distribution row per star
// count from five down to one.
class ZKRatingOverViewType5 final : public QWidget {
    Q_OBJECT
public:
    explicit ZKRatingOverViewType5(const OverallRatingModel &overallRating, QWidget *parent = nullptr);

    // The share of all ratings that a count stands for; 0 when there are no
    // ratings, and never above the whole.
    [[nodiscard]] static double share(qint64 count, qint64 total);

    [[nodiscard]] BaseText *ratingText() const { return _ratingText; }
    [[nodiscard]] BaseText *basedOnText() const { return _basedOn; }
    [[nodiscard]] ZKRatingBar *stars() const { return _stars; }
    [[nodiscard]] const QList<ZKRatingValueBar *> &valueBars() const { return _bars; }

private:
    BaseText *_ratingText;
    BaseText *_basedOn;
    ZKRatingBar *_stars;
    QList<ZKRatingValueBar *> _bars;
};
