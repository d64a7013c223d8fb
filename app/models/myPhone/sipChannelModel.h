#pragma once

#include "base/json_read.h"

#include <QString>

// One active channel as the PBX's manager interface reports it. The keys are
// spelt with one capital letter; other spellings are not recognised.
class SipChannelModel final {
public:
    // Takes any value types; a missing key leaves its field "".
    static SipChannelModel fromJson(const Json &json);

    QString calleridnum;
    QString channel;
    QString channelstate;
    QString connectedlinenum;
    QString context;
};
