#pragma once

#include "base/json_read.h"

// The drive picker's upload settings. The answer never changes the maximum
// size; reading it only tells whether it came with the right types.
class MyDriveFilePickerSettings final {
public:
    static constexpr qint64 maxFileSize = 50000000;

    static MyDriveFilePickerSettings empty() { return {}; }
    // Never throws: a value of the wrong type prints "826: " and the error
    // and leaves the settings not loaded.
    static MyDriveFilePickerSettings fromJson(const Json &json);

    qint64 max_size = maxFileSize;
    bool loaded = false;
};
