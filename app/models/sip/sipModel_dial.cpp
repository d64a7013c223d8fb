// The account's dial chain: registration check, the outgoing record, media
// capture and the call through the agent.
#include "app/models/sip/sipModel.h"

#include "app/globals/bus.h"
#include "app/globals/bus_actions.h"
#include "app/globals/bus_message.h"
#include "app/globals/calls.h"
#include "app/globals/wssclient.h"
#include "app/models/myPhone/extensionModel.h"
#include "app/models/sip/callModel.h"
#include "app/models/sip/mediaCapture.h"
#include "base/async.h"
#include "base/console.h"

namespace {

void postDialoutFailed()
{
    Globals::app().homeStreamController.post(busMessage(BusAction::dialout_failed));
}

} // namespace

QCoro::Task<std::shared_ptr<CallModel>> SipModel::startDialout(ExtensionModel extension, bool hasVideo,
                                                               QString attendedtransfercalluuid, bool isredial)
{
    auto self = shared_from_this();
    if (extension.number.isEmpty())
        co_return std::shared_ptr<CallModel>();
    if (!co_await registerIfNeeded()) {
        postDialoutFailed();
        co_return std::shared_ptr<CallModel>();
    }
    if (!wsClient) {
        print(QStringLiteral("425: ExtensionsGridView _buildRowGrid() outgoingCall IS NULL"));
        co_return std::shared_ptr<CallModel>();
    }
    std::shared_ptr<CallModel> record = WSClient::createOutgoingCallCommon(auth_user, extension.number);
    record->hasVideo = hasVideo;
    if (!attendedtransfercalluuid.isEmpty())
        record->attendedtransfercalluuid = attendedtransfercalluuid;
    if (!isredial) {
        lastExten = extension;
        lastExten->redialCount = 0;
    }
    if (!Globals::outgoingCalls.contains(record->uuid))
        Globals::outgoingCalls.insert(record->uuid, record);
    print(QStringLiteral("98: START _handleIncomingCallAccepted()"));
    print(QStringLiteral("341: outgoingCall exists calling now"));

    if (co_await placeCall(record->uuid))
        co_return record;
    // No call came into being: a record left waiting would take the first
    // event of the next call, so it goes, and the caller learns the dial failed.
    if (std::shared_ptr<CallModel> *held = Globals::outgoingCalls.find(record->uuid);
        held && *held == record && !record->call)
        Globals::outgoingCalls.erase(record->uuid);
    postDialoutFailed();
    co_return std::shared_ptr<CallModel>();
}

QCoro::Task<bool> SipModel::placeCall(QString uuid)
{
    auto self = shared_from_this();
    const std::shared_ptr<CallModel> *held = Globals::outgoingCalls.find(uuid);
    if (!held || !*held)
        co_return false;
    std::shared_ptr<CallModel> record = *held;
    const bool video = record->hasVideo;

    platform::sip::MediaStreamPtr stream;
    int attempts = 0;
    while (!stream && attempts < kCaptureAttempts) {
        ++attempts;
        bool failed = false;
        try {
            stream = co_await mediaCapture::getUserMedia(true, video);
        } catch (const std::exception &e) {
            print(QStringLiteral("933: _handleOutgoingCallWithUUID ex= ") + QString::fromUtf8(e.what()));
            failed = true;
        }
        if (failed && attempts < kCaptureAttempts) {
            print(QStringLiteral("Retrying in 2 seconds..."));
            co_await sleepFor(captureRetryDelay);
        }
    }
    if (!stream) {
        print(QStringLiteral("Failed to get media stream after %1 attempts").arg(kCaptureAttempts));
        co_return false;
    }

    platform::sip::CallPtr call = agent().call(record->to, !video, stream);
    if (!call) {
        // No call carries the capture: nothing else would ever stop it.
        mediaCapture::release(stream);
        co_return false;
    }
    // Linked at once, so that this call's events find this record even when
    // another dial's events come first.
    record->call = call;
    co_return true;
}
