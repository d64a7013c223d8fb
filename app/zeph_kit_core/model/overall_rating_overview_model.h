#pragma once

#include "base/json_read.h"

// A rating summary: the average and the count per star.
class OverallRatingModel final {
public:
    double rating = 0;
    qint64 numberOfAllRatings = 0;
    qint64 numberOf5StarRatings = 0;
    qint64 numberOf4StarRatings = 0;
    qint64 numberOf3StarRatings = 0;
    qint64 numberOf2StarRatings = 0;
    qint64 numberOf1StarRatings = 0;

    // Reads "rating" (a number), "outOfRating", "numberOfAllRatings" and
    // "numberOf5StarRatings" … "numberOf1StarRatings" (integers), all
    // required; throws JsonReadError otherwise.
    static OverallRatingModel fromJson(const Json &json);

    // The sample summary, built afresh on each call.
    static Json dummyData();
};

// The sample summary read once and kept for the whole run.
const OverallRatingModel &overallRatingDummyData();
