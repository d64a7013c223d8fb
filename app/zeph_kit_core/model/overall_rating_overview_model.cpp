#include "app/zeph_kit_core/model/overall_rating_overview_model.h"

OverallRatingModel OverallRatingModel::fromJson(const Json &json)
{
    const Json &obj = jr::object(json, "rating summary");
    OverallRatingModel model;
    model.rating = jr::numberRequired(obj, "rating");
    jr::intRequired(obj, "outOfRating");
    model.numberOfAllRatings = jr::intRequired(obj, "numberOfAllRatings");
    model.numberOf5StarRatings = jr::intRequired(obj, "numberOf5StarRatings");
    model.numberOf4StarRatings = jr::intRequired(obj, "numberOf4StarRatings");
    model.numberOf3StarRatings = jr::intRequired(obj, "numberOf3StarRatings");
    model.numberOf2StarRatings = jr::intRequired(obj, "numberOf2StarRatings");
    model.numberOf1StarRatings = jr::intRequired(obj, "numberOf1StarRatings");
    return model;
}

Json OverallRatingModel::dummyData()
{
    return {
        {"rating", 4.5},
        {"outOfRating", 5},
        {"numberOfAllRatings", 200},
        {"numberOf5StarRatings", 150},
        {"numberOf4StarRatings", 20},
        {"numberOf3StarRatings", 10},
        {"numberOf2StarRatings", 10},
        {"numberOf1StarRatings", 10},
    };
}

const OverallRatingModel &overallRatingDummyData()
{
    static const OverallRatingModel data = OverallRatingModel::fromJson(OverallRatingModel::dummyData());
    return data;
}
