#pragma once

#include "base/ordered_map.h"

#include <QString>

#include <memory>

// A call that the native incoming-call bridge shows. This platform has no
// bridge, so nothing makes one and Globals::ck_incoming_calls stays empty.
class CKIncomingCall final {
public:
    QString uuid;
    QString fromNumber;
    QString fromName;
    bool hasVideo = false;
    // The user answered it on the bridge.
    bool answered = false;

    // The first call from that number that has not been answered, or none.
    static std::shared_ptr<CKIncomingCall>
    findOneByAnswerStateAnsFromNumber(const QString &fromNumber,
                                      const OrderedMap<QString, std::shared_ptr<CKIncomingCall>> &calls);
};
