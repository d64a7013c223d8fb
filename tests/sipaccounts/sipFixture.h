#pragma once

#include "platform/sip/fake_user_agent.h"
#include "sim/pbx/pbx_websocket.h"
#include "tests/joins/pbxFixture.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <utility>

class SipModel;

namespace platform {
class FakeCallBridge;
} // namespace platform

namespace siptest {

// The join tests' simulator (two PBX servers, each with its app WebSocket,
// a signed-in session, recorded streams) with fake SIP agents, a fake media
// capture, fake tone players, a recording call bridge, short timers, and
// empty call maps. Clears every account and call when it goes.
class SipFixture final {
public:
    SipFixture();
    ~SipFixture();

    bool start();

    // Makes the account of record `index` of PBX a (or b) with SipModel::fromJson
    // and appends it to Globals::sips.
    std::shared_ptr<SipModel> account(sim::PbxServer *pbx, int index = 0);
    // The fake agent of an account.
    static platform::sip::FakeUserAgent &agent(const std::shared_ptr<SipModel> &sip);
    // Raises "registered" on the account's agent.
    static void registerAccount(const std::shared_ptr<SipModel> &sip);
    // Waits until the account's app WebSocket is open.
    [[nodiscard]] static bool waitOpen(const std::shared_ptr<SipModel> &sip);
    // Sends a marker "SIP_RING" on the account's client and waits until PBX ws
    // has received it: every frame sent before it has arrived then.
    [[nodiscard]] static bool flush(const std::shared_ptr<SipModel> &sip, sim::PbxWebSocket *ws);
    // The first account of PBX a, registered, its app WebSocket open and
    // flushed; null when the socket does not open.
    [[nodiscard]] std::shared_ptr<SipModel> openAccountA();

    // "SIP_RING" frames that ws received with that state text, and all of them
    // apart from flush markers.
    static int ringsWithState(sim::PbxWebSocket *ws, const QString &state);
    static QStringList ringStates(sim::PbxWebSocket *ws);

    jointest::PbxFixture pbx;
    sim::PbxWebSocket *wsA = nullptr;
    sim::PbxWebSocket *wsB = nullptr;
    platform::FakeCallBridge *bridge = nullptr;

    // The media capture: the next `captureFailures` captures fail; every
    // request (audio, video) is recorded.
    int captureFailures = 0;
    QList<std::pair<bool, bool>> captures;
};

// Messages of a recorded stream with that action.
QStringList withAction(const QStringList &messages, const QString &action);

} // namespace siptest
