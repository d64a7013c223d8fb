#pragma once

#include "app/zeph_kit_core/components/custom_texts.h"

// The one line a list shows where it has nothing to show: the empty screen's
// message type (light, centred), in the kit's muted ink so that it reads as a
// note and not as a row. The text is the caller's, as it is.
class ZKEmptyLine final : public Heading6Text {
    Q_OBJECT
public:
    explicit ZKEmptyLine(const QString &text, QWidget *parent = nullptr);
};
