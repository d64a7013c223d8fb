#pragma once

#include "base/json_read.h"

#include <QString>

#include <vector>

// A named colour: hexCode is "#" and six hexadecimal digits (red, green, blue).
class DummyColorModel final {
public:
    QString name;
    QString hexCode;

    // "name" and "hexCode", texts, required; throws JsonReadError otherwise.
    static DummyColorModel fromJson(const Json &json);

    // The twenty sample colours, built afresh on each call.
    static Json dummyData();
};

// The sample colours read once and kept for the whole run.
const std::vector<DummyColorModel> &colorDummyData();
