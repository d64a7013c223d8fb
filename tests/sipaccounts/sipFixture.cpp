/*
 * Runs accounts against two simulated PBX servers while agents, tones, calls and media capture are
 * fakes. start() puts the fakes and short delays in place before the simulator starts; account()
 * then builds a model from a PBX record and adds it to the global list, which the destructor
 * clears. Tests raise registration by hand, wait for the app WebSocket, and use flush() as a
 * barrier before they count the frames a PBX received.
 */
#include "tests/sipaccounts/sipFixture.h"

#include "app/globals/bus_message.h"
#include "app/globals/globals.h"
#include "app/globals/wssclient.h"
#include "app/models/callkeep/CKIncomingCall.h"
#include "app/models/myPhone/moreExtensionsModel.h"
#include "app/models/myPhone/sipChannelModel.h"
#include "app/models/sip/attendedTransferModel.h"
#include "app/models/sip/callModel.h"
#include "app/models/sip/mediaCapture.h"
#include "app/models/sip/sipJoinModel.h"
#include "app/models/sip/sipModel.h"
#include "platform/audio/fake_tone_player.h"
#include "platform/callbridge/fake_call_bridge.h"

#include <QCoreApplication>
#include <QTest>

namespace siptest {

using namespace std::chrono_literals;

namespace {

// ringStates() leaves out every state that begins with this prefix, so no state under test may
// start with it.
const QString kFlush = QStringLiteral("flush-marker");
// Never reset, so each marker in the process is unique and an earlier flush cannot satisfy a later
// wait.
int flushCount = 0;

} // namespace

SipFixture::SipFixture() = default;

SipFixture::~SipFixture()
{
    // The accounts go with the state (and the fakes after them), so that
    // their clients and agents leave while the fixture still runs the loop.
    Globals::resetForTests();
    // Clients and agents leave on the next turn.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTest::qWait(0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool SipFixture::start()
{
    platform::sip::setUserAgentFactory([] { return std::make_unique<platform::sip::FakeUserAgent>(); });
    platform::FakeTonePlayer::install();
    auto fakeBridge = std::make_unique<platform::FakeCallBridge>();
    // Kept before the move: ownership passes to setCallBridge(), and this pointer is valid only
    // while that bridge stays installed.
    bridge = fakeBridge.get();
    platform::setCallBridge(std::move(fakeBridge));
    mediaCapture::setCapture([this](bool audio, bool video) -> QCoro::Task<platform::sip::MediaStreamPtr> {
        // Recorded before the failure check, so failed requests are listed too. With
        // captureFailures at 2, two captures throw and the third gives a stream.
        captures.append({audio, video});
        if (captureFailures > 0) {
            --captureFailures;
            throw mediaCapture::CaptureError(video ? "NotFoundError: no camera" : "NotFoundError: no microphone");
        }
        co_return std::make_shared<platform::sip::FakeMediaStream>(audio, video);
    });
    WSClient::startDelay = 50ms;
    WSClient::retryDelay = 100ms;
    SipModel::captureRetryDelay = 30ms;
    if (!pbx.start())
        return false;
    auto &endpoints = pbx.sim->state<sim::PbxWebSockets>();
    wsA = endpoints.find(pbx.a->host());
    wsB = endpoints.find(pbx.b->host());
    return wsA && wsB;
}

std::shared_ptr<SipModel> SipFixture::account(sim::PbxServer *server, int index)
{
    const Json records = Json(server->accounts);
    auto sip = SipModel::fromJson(records.at(static_cast<std::size_t>(index)));
    Globals::sips.push_back(sip);
    return sip;
}

platform::sip::FakeUserAgent &SipFixture::agent(const std::shared_ptr<SipModel> &sip)
{
    // A reference cast throws on a mismatch, so the agent has to come from the factory that
    // start() installs.
    return dynamic_cast<platform::sip::FakeUserAgent &>(sip->agent());
}

void SipFixture::registerAccount(const std::shared_ptr<SipModel> &sip)
{
    agent(sip).raiseRegistration(platform::sip::RegistrationState::registered);
}

std::shared_ptr<SipModel> SipFixture::openAccountA()
{
    std::shared_ptr<SipModel> sip = account(pbx.a);
    registerAccount(sip);
    // The flush makes sure that frames sent while opening have arrived, so they cannot turn up in
    // the middle of a test.
    if (!waitOpen(sip) || !flush(sip, wsA))
        return {};
    return sip;
}

bool SipFixture::waitOpen(const std::shared_ptr<SipModel> &sip)
{
    // The client may not exist yet, so each poll checks the pointer before the state.
    return QTest::qWaitFor([&] { return sip->wsClient && sip->wsClient->state() == WSClient::State::open; }, 5000);
}

bool SipFixture::flush(const std::shared_ptr<SipModel> &sip, sim::PbxWebSocket *ws)
{
    const QString marker = kFlush + QString::number(++flushCount);
    // Needs an existing client, so waitOpen() comes first. The marker travels in the state field,
    // where ringsWithState() finds it.
    sip->wsClient->sendWSSIPRing(QString(), QString(), marker);
    return QTest::qWaitFor([&] { return ringsWithState(ws, marker) == 1; }, 5000);
}

int SipFixture::ringsWithState(sim::PbxWebSocket *ws, const QString &state)
{
    int n = 0;
    for (const Json &f : ws->framesOfType(QStringLiteral("SIP_RING"))) {
        // A frame without a state reads as empty text instead of failing.
        if (f.value("state", std::string()) == state.toStdString())
            ++n;
    }
    return n;
}

QStringList SipFixture::ringStates(sim::PbxWebSocket *ws)
{
    QStringList out;
    for (const Json &f : ws->framesOfType(QStringLiteral("SIP_RING"))) {
        const QString state = qs(f.value("state", std::string()));
        if (!state.startsWith(kFlush))
            out << state;
    }
    return out;
}

QStringList withAction(const QStringList &messages, const QString &action)
{
    QStringList out;
    for (const QString &m : messages) {
        if (BusMessage::parse(m).action() == action)
            out << m;
    }
    return out;
}

} // namespace siptest
