#pragma once

#include "platform/sip/user_agent.h"

#include <QString>

// A pending attended transfer, kept in Globals::attendedTransfers under the
// target's number: the first call, which the call screen put on hold, and
// the uuid of that call's window.
class AttendedTransferModel final {
public:
    platform::sip::CallPtr call;
    QString uuid;
};
