#pragma once

#include <QString>
#include <QWidget>

// A pale accent chip with the star and the rating, then "|" and
// "reviews Reviews".
class ZKRatingAndReviewStyle3 final : public QWidget {
    Q_OBJECT
public:
    ZKRatingAndReviewStyle3(const QString &rating, const QString &reviews, QWidget *parent = nullptr);
};
