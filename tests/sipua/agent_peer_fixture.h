#pragma once

#include "base/console.h"
#include "base/tls.h"
#include "platform/sip/fake_user_agent.h"
#include "platform/sip/ws_user_agent.h"
#include "tests/sipua/sip_test_listener.h"

#include <memory>

// The agent under test and a peer played by the test (WssPeer, RawWssPeer)
// over a real WSS connection, for a test class to derive from: the peer on
// a random loopback address with its CA trusted, the agent's events
// recorded and the console captured, afresh for every test.
template <typename Peer> class AgentPeerFixture {
protected:
    std::unique_ptr<Peer> _peer;
    std::shared_ptr<platform::sip::FakeMediaEndpoint> _media;
    std::unique_ptr<platform::sip::WsUserAgent> _agent;
    RecordingListener _listener;
    std::unique_ptr<console::Capture> _console;

    // A new peer listening, its CA trusted, and fresh records; false when
    // the peer cannot listen or the CA is not taken.
    [[nodiscard]] bool startPeer()
    {
        _peer = std::make_unique<Peer>();
        if (!_peer->listen() || !tls::installCaFile(_peer->caFile()))
            return false;
        _media = std::make_shared<platform::sip::FakeMediaEndpoint>();
        _listener = RecordingListener{};
        _console = std::make_unique<console::Capture>();
        return true;
    }

    // The agent's settings for account 1001 at the peer.
    [[nodiscard]] platform::sip::Settings peerSettings() const
    {
        platform::sip::Settings s;
        s.webSocketUrl = _peer->url();
        s.uri = QStringLiteral("1001@") + _peer->address();
        return s;
    }

    void startAgent(const platform::sip::Settings &s)
    {
        _agent = std::make_unique<platform::sip::WsUserAgent>(_media);
        _agent->addListener(&_listener);
        _agent->start(s);
    }

    // The agent stops and goes (when one was started), then the peer; the
    // console capture stays for the test's last look.
    void stopAgentAndPeer()
    {
        if (_agent) {
            _agent->removeListener(&_listener);
            _agent->stop();
            _agent.reset();
        }
        _peer.reset();
    }
};
