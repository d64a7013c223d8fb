#include "app/zeph_kit_core/model/category.h"

CategoryModel CategoryModel::fromJson(const Json &json)
{
    const Json &obj = jr::object(json, "category");
    CategoryModel category;
    category.id = jr::textAlways(obj, "id");
    category.name = jr::textRequired(obj, "name");
    category.image = jr::textRequired(obj, "image");
    category.icon = jr::textStrict(obj, "icon");
    category.icon2 = jr::textStrict(obj, "icon2");
    category.extraMessage = jr::textStrict(obj, "extraMessage");
    category.subTitle = jr::textStrict(obj, "subTitle");
    jr::checkIntStrict(obj, "count");
    return category;
}

Json CategoryModel::toJson() const
{
    return {
        {"name", ss(name)},         {"id", ss(id)},       {"imageUrl", ss(image)},
        {"icon", ss(icon)},         {"icon2", ss(icon2)}, {"extraMessage", ss(extraMessage)},
        {"subTitle", ss(subTitle)},
    };
}

Json CategoryModel::hotelBookingAppDummyData()
{
    struct Sample {
        const char *id;
        const char *name;
        const char *extraMessage; // null: the map has no such key
    };
    const Sample samples[] = {
        {"1", "Lake", "Upto 50% off"},
        {"2", "Cabins", "Upto 80% off"},
        {"3", "Domes", nullptr},
        {"4", "Farms", nullptr},
        {"5", "Tiny homes", "Weekend sale"},
        {"5", "Castles", "Weekend sale"},
        {"5", "Top cities", "Weekend sale"},
        {"5", "Caves", "Weekend sale"},
        {"5", "Tree house", "Weekend sale"},
        {"5", "Luxe", "Weekend sale"},
        {"5", "Camping", "Weekend sale"},
        {"5", "Villa", "Weekend sale"},
        {"5", "Beach", "Weekend sale"},
        {"5", "Desert", "Weekend sale"},
        {"5", "Towers", "Weekend sale"},
    };
    Json list = Json::array();
    for (const Sample &s : samples) {
        std::string picture = std::string("https://images.quorvel.invalid/stays/") + s.name + ".jpg";
        for (char &c : picture) {
            if (c == ' ')
                c = '-';
        }
        Json map = {
            {"id", s.id},
            {"name", s.name},
            {"image", picture},
            {"icon", ""},
            {"icon2", ""},
            {"subTitle", "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor "
                         "incididunt ut labore et dolore magna aliqua."},
            {"count", 100},
        };
        if (s.extraMessage)
            map["extraMessage"] = s.extraMessage;
        list.push_back(std::move(map));
    }
    return list;
}
