#pragma once

#include <QString>

// The texts of an empty-state screen.
struct ZKEmptyScreenData {
    QString title;
    QString message;
    QString image; // asset path
    QString okLabel;
    QString backLabel;
};
