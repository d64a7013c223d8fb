#pragma once

// What the suites that call between our agents with real media share: the
// system's connection wrapped so that a test can change what one connection
// does, and a party registered at Kamailio over WSS.
#include "platform/media/media_devices.h"
#include "platform/media/peer_connection.h"
#include "platform/sip/ws_user_agent.h"
#include "platform/sipmedia/sip_media_endpoint.h"
#include "tests/media/media_test_util.h"
#include "tests/sipsupport/kamailio_fixture.h"
#include "tests/sipua/sip_test_listener.h"
#include "tests/support/task_wait.h"

#include <QMap>
#include <QPointer>
#include <QTest>

#include <chrono>
#include <functional>
#include <memory>

namespace sipmediatest {

// A connection that does what the system's connection it wraps does; a
// test overrides what it changes.
class ForwardingConnection : public platform::PeerConnection {
public:
    explicit ForwardingConnection(std::unique_ptr<platform::PeerConnection> inner) : _inner(std::move(inner))
    {
        using platform::PeerConnection;
        connect(_inner.get(), &PeerConnection::remoteStreamAdded, this, &PeerConnection::remoteStreamAdded);
        connect(_inner.get(), &PeerConnection::connectionStateChanged, this, &PeerConnection::connectionStateChanged);
        connect(_inner.get(), &PeerConnection::telephoneEventReceived, this, &PeerConnection::telephoneEventReceived);
    }

    void addStream(std::shared_ptr<platform::MediaStream> stream) override { _inner->addStream(std::move(stream)); }
    QCoro::Task<QString> createOffer() override { return _inner->createOffer(); }
    QCoro::Task<QString> createAnswer() override { return _inner->createAnswer(); }
    QCoro::Task<void> setRemoteDescription(platform::SdpType type, QString sdp) override
    {
        return _inner->setRemoteDescription(type, std::move(sdp));
    }
    void rollbackLocalOffer() override { _inner->rollbackLocalOffer(); }
    void rollbackRemoteOffer() override { _inner->rollbackRemoteOffer(); }
    QString localDescription() const override { return _inner->localDescription(); }
    QString remoteDescription() const override { return _inner->remoteDescription(); }
    void setLocalDirection(platform::MediaDirection direction) override { _inner->setLocalDirection(direction); }
    platform::MediaDirection localDirection() const override { return _inner->localDirection(); }
    bool remoteHold() const override { return _inner->remoteHold(); }
    bool sendingAudio() const override { return _inner->sendingAudio(); }
    bool canInsertDtmf() const override { return _inner->canInsertDtmf(); }
    bool insertDtmf(const QString &tones, int durationMs, int gapMs) override
    {
        return _inner->insertDtmf(tones, durationMs, gapMs);
    }
    std::shared_ptr<platform::MediaStream> localStream() const override { return _inner->localStream(); }
    std::shared_ptr<platform::MediaStream> remoteStream() const override { return _inner->remoteStream(); }
    platform::PeerConnectionState connectionState() const override { return _inner->connectionState(); }
    platform::MediaStats stats() const override { return _inner->stats(); }
    void close() override { _inner->close(); }

protected:
    std::unique_ptr<platform::PeerConnection> _inner;
};

struct Party {
    QString user;
    std::shared_ptr<platform::MediaStream> media;
    std::unique_ptr<platform::sip::WsUserAgent> agent;
    RecordingListener listener;

    ~Party()
    {
        if (agent) {
            agent->removeListener(&listener);
            agent->stop();
        }
        if (media)
            media->dispose();
    }
};

// What such a suite starts once: Kamailio with its users, the system's
// devices with test sources, watched, and the SIP agents' media endpoint on
// them. A test class derives from it beside QObject.
struct MediaRig {
    std::unique_ptr<sipsupport::Kamailio> _kamailio;
    std::unique_ptr<platform::gstmedia::GstMediaDevices> _gst;
    std::unique_ptr<mediatest::WatchedDevices> _devices;
    std::shared_ptr<platform::SipMediaEndpoint> _endpoint;

    // False (with Kamailio's error) when Kamailio did not come up.
    bool startRig(const QMap<QString, QString> &users)
    {
        _gst = std::make_unique<platform::gstmedia::GstMediaDevices>(mediatest::testOptions());
        _devices = std::make_unique<mediatest::WatchedDevices>(_gst.get());
        _endpoint = std::make_shared<platform::SipMediaEndpoint>(_devices.get());
        sipsupport::Kamailio::Options o;
        o.users = users;
        _kamailio = std::make_unique<sipsupport::Kamailio>(o);
        return _kamailio->start();
    }

    // A party capturing a tone of its own (and the test picture for video),
    // registered at Kamailio; none when it did not register within 10 s.
    std::unique_ptr<Party> registerParty(const QString &user, const QString &password, double toneHz, bool video)
    {
        using namespace std::chrono_literals;
        auto p = std::make_unique<Party>();
        p->user = user;
        _gst->setTestToneFrequency(toneHz);
        p->media = testsupport::await(_gst->getUserMedia(platform::MediaConstraints::of(true, video)),
                                      "_gst->getUserMedia", 30s);
        platform::sip::Settings s;
        s.webSocketUrl = _kamailio->wssUrl();
        s.extraHeaders = {{QStringLiteral("Origin"), QStringLiteral("https://pbx.test")},
                          {QStringLiteral("Host"), QStringLiteral("pbx.test:8089")}};
        s.uri = user + QLatin1Char('@') + _kamailio->address();
        s.authorizationUser = user;
        s.password = password;
        s.displayName = QStringLiteral("Test ") + user;
        s.t1 = 100ms;
        p->agent = std::make_unique<platform::sip::WsUserAgent>(_endpoint);
        p->agent->addListener(&p->listener);
        p->agent->start(s);
        if (!QTest::qWaitFor([&] { return p->listener.has(platform::sip::RegistrationState::registered); }, 10000))
            return nullptr;
        return p;
    }
};

inline bool waitState(const RecordingListener &l, const platform::sip::CallPtr &call, platform::sip::CallState state,
                      int ms = 10000)
{
    return QTest::qWaitFor([&] { return call && l.hasCallState(call, state); }, ms);
}

} // namespace sipmediatest
