// What an account does with the call events of its agent.
#include "app/models/sip/sipModel.h"

#include "app/globals/bus.h"
#include "app/globals/bus_actions.h"
#include "app/globals/bus_message.h"
#include "app/globals/calls.h"
#include "app/globals/session.h"
#include "app/globals/wssclient.h"
#include "app/models/callkeep/CKIncomingCall.h"
#include "app/models/deviceModel.h"
#include "app/models/sip/callModel.h"
#include "base/console.h"
#include "base/ordered_map.h"

#include <QTimer>

namespace {

using platform::sip::CallPtr;
using platform::sip::CallState;
using platform::sip::Direction;

QString findCall(const OrderedMap<QString, std::shared_ptr<CallModel>> &records, const QString &callId)
{
    for (const auto &[uuid, record] : records) {
        if (record && record->call && record->call->id() == callId)
            return uuid;
    }
    // The oldest record still waiting for its call.
    for (const auto &[uuid, record] : records) {
        if (!record || !record->call)
            return uuid;
    }
    return {};
}

void postHome(const QString &message)
{
    Globals::app().homeStreamController.post(message);
}

const QString kIncomingStart = QStringLiteral("1529");

// A call we placed that the other side or the network refused ends with a
// word on screen: the final answer's reason phrase ("Busy Here", "Not
// Found", ...). A call the user ended or cancelled carries no such status.
void sayWhyTheCallFailed(const platform::sip::CallStateEvent &event)
{
    if (event.originator == platform::sip::Originator::local || event.statusCode < 300)
        return;
    const QString reason = event.cause.trimmed().isEmpty() ? QStringLiteral("Call failed: %1").arg(event.statusCode)
                                                           : event.cause.trimmed();
    postHome(busMessage(BusAction::error_message, {{BusKey::message, reason}}));
}

} // namespace

QString SipModel::findOugoingCallByCallId(const QString &callId)
{
    return findCall(Globals::outgoingCalls, callId);
}

QString SipModel::findIncomingCallByCallId(const QString &callId)
{
    return findCall(Globals::sip_incoming_calls, callId);
}

void SipModel::handleLogCallState(const CallPtr &call, CallState state)
{
    if (!wsClient || !call)
        return;
    wsClient->sendWSSIPRing(sessionDeviceToken(), call->id(),
                            QStringLiteral("810: _handleLogCallState callState=CallStateEnum.") +
                                platform::sip::stateName(state));
}

void SipModel::callStateChanged(const CallPtr &call, const platform::sip::CallStateEvent &event)
{
    if (!call)
        return;
    const CallState state = event.state;
    handleLogCallState(call, state);
    const QString callId = call->id();
    switch (state) {
    case CallState::STREAM:
        print(QStringLiteral("+++++++++++++++++++++++ 1670: callStateChanged CallStateEnum.STREAM"));
        return;
    case CallState::PROGRESS:
    case CallState::CALL_INITIATION:
        startCall(call);
        return;
    case CallState::FAILED: {
        if (call->direction() == Direction::outgoing) {
            const QString uuid = findOugoingCallByCallId(callId);
            if (!uuid.isEmpty())
                Globals::outgoingCalls.erase(uuid);
            sayWhyTheCallFailed(event);
        }
        calls.erase(callId);
        _announcedIncoming.erase(callId);
        postHome(busMessage(BusAction::callscreen_hangup));
        break;
    }
    case CallState::ENDED: {
        QString uuid;
        if (call->direction() == Direction::outgoing) {
            uuid = findOugoingCallByCallId(callId);
            if (!uuid.isEmpty())
                Globals::outgoingCalls.erase(uuid);
        } else if (call->direction() == Direction::incoming) {
            uuid = findIncomingCallByCallId(callId);
            if (!uuid.isEmpty()) {
                CallModel::onEndedFailedCallState(call);
                Globals::sip_incoming_calls.erase(uuid);
                Globals::ck_incoming_calls.erase(uuid);
            }
        }
        calls.erase(callId);
        _announcedIncoming.erase(callId);
        postHome(busMessage(BusAction::callscreen_hangup, {{BusKey::uuid, uuid}}));
        break;
    }
    default:
        break;
    }
    if (wsClient)
        wsClient->sendWSAMICoreShowChannels();
}

void SipModel::startCall(const CallPtr &call)
{
    const QString callId = call->id();
    if (call->direction() == Direction::outgoing) {
        calls.insert(callId, call);
        const QString uuid = findOugoingCallByCallId(callId);
        if (uuid.isEmpty())
            return;
        std::shared_ptr<CallModel> *held = Globals::outgoingCalls.find(uuid);
        if (!held || !*held)
            return;
        std::shared_ptr<CallModel> record = *held;
        record->call = call;
        if (record->announced)
            return;
        record->announced = true;
        postHome(busMessage(BusAction::outgoing, {{BusKey::callid, callId},
                                                  {BusKey::uuid, record->uuid},
                                                  {BusKey::sip_server, sip_server},
                                                  {BusKey::sip_authuser, auth_user}}));
    } else if (call->direction() == Direction::incoming) {
        const QString uuid = findIncomingCallByCallId(callId);
        if (!uuid.isEmpty()) {
            if (std::shared_ptr<CallModel> *held = Globals::sip_incoming_calls.find(uuid); held && *held)
                (*held)->call = call;
        }
        // The INVITE and our ringing both report the call: it rings once.
        if (!_announcedIncoming.insert(callId).second)
            return;
        QTimer::singleShot(0, [weak = weak_from_this(), call] {
            if (auto self = weak.lock())
                self->startIncomingCall(call);
        });
    }
}

void SipModel::startIncomingCall(const CallPtr &call)
{
    const QString callId = call->id();
    if (wsClient)
        wsClient->sendWSSIPRing(sessionDeviceToken(), callId, kIncomingStart);
    const QString identity = call->remoteIdentity();
    const QString displayName = call->remoteDisplayName();
    const bool video = call->remoteHasVideo();

    if (registrationState == platform::sip::RegistrationState::registered) {
        const QString token = Globals::device ? Globals::device->deviceToken() : QString();
        auto record = std::make_shared<CallModel>(auth_user, auth_user, sip_server, display_name, token, QString(),
                                                  identity, identity, displayName, callId, video);
        record->call = call;
        Globals::sip_incoming_calls.insert(callId, record);
        postHome(busMessage(BusAction::callscreen_nocallkeep, {{BusKey::uuid, callId}}));
        return;
    }
    // Not registered: only the incoming-call bridge could know this call.
    if (wsClient)
        wsClient->sendWSSIPRing(sessionDeviceToken(), callId, kIncomingStart);
    CKIncomingCall::findOneByAnswerStateAnsFromNumber(identity, Globals::ck_incoming_calls);
    print(QStringLiteral("!!!! 540: Can't get incoming call for this call."));
}

int SipModel::holdOtherCalls(const CallPtr &answered)
{
    int held = 0;
    for (const std::shared_ptr<SipModel> &sip : Globals::sips) {
        for (const auto &[callId, call] : sip->calls) {
            if (!call || call == answered || call->isEnded() || !call->isEstablished() || call->isOnHold())
                continue;
            if (const auto status = call->tryHold(); status.ok()) {
                ++held;
                print(QStringLiteral("a call was answered: the call %1 is held").arg(callId));
            } else {
                print(QStringLiteral("a call was answered: the call %1 cannot be held: %2").arg(callId, status.error));
            }
        }
    }
    return held;
}
