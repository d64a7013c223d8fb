#pragma once

#include <QString>

// A titled list item (the segments of a segment bar).
class GenericItem final {
public:
    QString title;
};
