#pragma once

#include "base/json_read.h"
#include "platform/sip/user_agent.h"

#include <QDateTime>
#include <QString>

#include <memory>

// One call, outgoing or incoming. Outgoing records live in
// Globals::outgoingCalls under their uuid, incoming ones in
// Globals::sip_incoming_calls under the SIP Call-ID; both are shared, since
// the shell, the call screen and the call events read and change one record.
class CallModel final {
public:
    // created and createdTime are read from the clock (two readings).
    CallModel(QString to, QString toUsername, QString toHostname, QString toName, QString toToken, QString fromToken,
              QString from, QString fromUsername, QString fromName, QString uuid, bool hasVideo);

    // A call to `to` with a new version-4 UUID, every other text "" and no video.
    static std::shared_ptr<CallModel> defaultOutgoing(const QString &to, const QString &toUsername);

    // The "data" of the central API's incoming-call information. Raises
    // JsonReadError when a required key is missing or a value has the wrong form.
    static std::shared_ptr<CallModel> fromJson(const Json &data);

    // {"to", "toUsername", "toName", "toToken", "fromToken", "from", "fromUsername",
    // "fromName", "uuid", "hasVideo", "created", "createdTime", "isIncoming", "answer"}.
    [[nodiscard]] Json toJson() const;

    // Ends the incoming-call bridge's call of an incoming SIP call, without
    // waiting; errors are printed as "onEndedFailedCallState".
    static void onEndedFailedCallState(const platform::sip::CallPtr &call);

    QString to;
    QString toUsername;
    QString toHostname;
    QString toName;
    QString toToken;
    QString from;
    QString fromToken;
    QString fromUsername;
    QString fromName;
    QString uuid;
    bool hasVideo = false;
    QDateTime created;
    int createdMicros = 0;  // the microseconds within created's last millisecond
    qint64 createdTime = 0; // microseconds since 1970-01-01 UTC
    bool isIncoming = false;
    // The "outgoing" message of this call has been posted.
    bool announced = false;
    QString attendedtransfercalluuid;
    platform::sip::CallPtr attendedTransferCall;
    int answer = 0;
    platform::sip::CallPtr call;
    QString callId;
};
