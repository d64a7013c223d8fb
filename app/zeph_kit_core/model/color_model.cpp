#include "app/zeph_kit_core/model/color_model.h"

DummyColorModel DummyColorModel::fromJson(const Json &json)
{
    const Json &obj = jr::object(json, "colour");
    return {jr::textRequired(obj, "name"), jr::textRequired(obj, "hexCode")};
}

Json DummyColorModel::dummyData()
{
    const char *colours[][2] = {
        {"Red", "#FF0000"},    {"Green", "#00FF00"},   {"Blue", "#0000FF"},   {"Yellow", "#FFFF00"},
        {"Cyan", "#00FFFF"},   {"Magenta", "#FF00FF"}, {"Black", "#000000"},  {"White", "#FFFFFF"},
        {"Gray", "#808080"},   {"Brown", "#A52A2A"},   {"Orange", "#FFA500"}, {"Purple", "#800080"},
        {"Pink", "#FFC0CB"},   {"Teal", "#008080"},    {"Lime", "#00FF00"},   {"Beige", "#F5F5DC"},
        {"Indigo", "#4B0082"}, {"Silver", "#C0C0C0"},  {"Gold", "#FFD700"},   {"Maroon", "#800000"},
    };
    Json list = Json::array();
    for (const auto &c : colours)
        list.push_back({{"name", c[0]}, {"hexCode", c[1]}});
    return list;
}

const std::vector<DummyColorModel> &colorDummyData()
{
    static const std::vector<DummyColorModel> data = [] {
        std::vector<DummyColorModel> out;
        for (const Json &map : DummyColorModel::dummyData())
            out.push_back(DummyColorModel::fromJson(map));
        return out;
    }();
    return data;
}
