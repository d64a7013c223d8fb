#include "app/models/callkeep/CKIncomingCall.h"

std::shared_ptr<CKIncomingCall>
CKIncomingCall::findOneByAnswerStateAnsFromNumber(const QString &fromNumber,
                                                  const OrderedMap<QString, std::shared_ptr<CKIncomingCall>> &calls)
{
    for (const auto &[uuid, call] : calls) {
        if (call && !call->answered && call->fromNumber == fromNumber)
            return call;
    }
    return nullptr;
}
