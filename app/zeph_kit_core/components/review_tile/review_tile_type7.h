#pragma once

#include "app/zeph_kit_core/model/review.h"

#include <QColor>
#include <QWidget>

#include <optional>

class ZKRatingStar;

// A review card: the reviewer's picture, name and date, the review's stars
// and its message, on a rounded box of backgroundColor (light fill when
// absent).
class ZKReviewTileType7 final : public QWidget {
    Q_OBJECT
public:
    explicit ZKReviewTileType7(const ReviewModel &review, std::optional<QColor> backgroundColor = std::nullopt,
                               QWidget *parent = nullptr);

    [[nodiscard]] ZKRatingStar *stars() const { return _stars; }

private:
    ZKRatingStar *_stars;
};
