#include "app/zeph_kit_core/model/review.h"

ReviewModel ReviewModel::fromJson(const Json &json)
{
    const Json &obj = jr::object(json, "review");
    ReviewModel review;
    jr::textRequired(obj, "id");
    review.rating = jr::floatRequired(obj, "rating");
    review.time = jr::textRequired(obj, "time");
    review.reviewMsg = jr::textRequired(obj, "reviewMsg");
    jr::textRequired(obj, "reviewTitle");
    review.senderName = jr::textRequired(obj, "senderName");
    review.senderImage = jr::textRequired(obj, "senderImage");
    const auto images = obj.find("images");
    if (images == obj.end() || !images->is_array())
        throw JsonReadError("\"images\" must be a list of texts");
    for (const Json &image : *images) {
        if (!image.is_string())
            throw JsonReadError("\"images\" must be a list of texts");
    }
    return review;
}

Json ReviewModel::dummyData()
{
    struct Sample {
        const char *id;
        double rating;
        const char *title;
        const char *message;
        const char *name;
    };
    const Sample samples[] = {
        {"1", 4.0, "Powerful", "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod ", "Maya"},
        {"2", 3.5, "Awesome",
         "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt ut", "Jonas"},
        {"3", 4.0, "Really liked it", "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod ",
         "Priya"},
        {"4", 4.0, "Nice product", "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do ", "Tomas"},
        {"5", 4.0, "Cool",
         "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt ut labore et ",
         "Lena"},
    };
    Json list = Json::array();
    for (const Sample &s : samples) {
        const std::string photo = std::string("https://images.quorvel.invalid/reviews/") + s.id + ".jpg";
        list.push_back({
            {"id", s.id},
            {"time", "20/08/2020"},
            {"rating", s.rating},
            {"reviewTitle", s.title},
            {"reviewMsg", s.message},
            {"senderName", s.name},
            {"senderImage", std::string("https://images.quorvel.invalid/people/") + s.id + ".jpg"},
            {"images", Json::array({photo, photo, photo, photo})},
        });
    }
    return list;
}
