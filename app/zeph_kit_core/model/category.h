#pragma once

#include "base/json_read.h"

#include <QString>

// A category of stays.
class CategoryModel final {
public:
    QString id;
    QString name;
    QString image; // the picture's address
    QString icon;
    QString icon2;
    QString extraMessage; // an offer line, or empty
    QString subTitle;     // a description line, or empty

    // "id" any value as text ("null" when absent); "name" and "image" texts,
    // required; "icon", "icon2", "extraMessage", "subTitle" texts, "" when
    // absent or null; "count" an integer when present. Throws JsonReadError.
    static CategoryModel fromJson(const Json &json);

    // "name", "id", "imageUrl", "icon", "icon2", "extraMessage", "subTitle":
    // the picture goes out as "imageUrl", so fromJson refuses the result.
    [[nodiscard]] Json toJson() const;

    // The fifteen sample categories, built afresh on each call.
    static Json hotelBookingAppDummyData();
};
