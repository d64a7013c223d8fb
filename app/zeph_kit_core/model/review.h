#pragma once

#include "base/json_read.h"

#include <QString>

#include <vector>

// One review of a stay.
class ReviewModel final {
public:
    double rating = 0;
    QString reviewMsg;
    QString senderName;
    QString senderImage; // a network address or an asset path
    QString time;        // as the source writes it; never parsed

    // Reads "id", "rating" (a float; an integer is refused), "time",
    // "reviewMsg", "reviewTitle", "senderName", "senderImage" and "images" (a
    // list of texts), all required; throws JsonReadError otherwise.
    static ReviewModel fromJson(const Json &json);

    // The five sample reviews, built afresh on each call.
    static Json dummyData();
};
