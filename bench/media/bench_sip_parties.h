#pragma once

// What the call set-up benchmarks share: our agents registered at a
// Kamailio fixture, their call events, and a wait blocked in the event loop.
#include "bench/bench_wait.h"
#include "platform/media/gst/gst_media_devices.h"
#include "platform/sip/ws_user_agent.h"
#include "tests/sipsupport/kamailio_fixture.h"

#include <QCoreApplication>

#include <cstdio>
#include <exception>
#include <functional>
#include <memory>

namespace benchcalls {

using benchwait::waitUntil;

struct Listener final : platform::sip::Listener {
    std::function<void(const platform::sip::CallPtr &, const platform::sip::CallStateEvent &)> onCall;
    bool registered = false;

    void callStateChanged(const platform::sip::CallPtr &call, const platform::sip::CallStateEvent &e) override
    {
        if (onCall)
            onCall(call, e);
    }
    void registrationStateChanged(const platform::sip::RegistrationStateEvent &e) override
    {
        registered = e.state == platform::sip::RegistrationState::registered;
    }
};

struct Party {
    QString user;
    std::unique_ptr<platform::sip::WsUserAgent> agent;
    Listener listener;
    platform::sip::MediaStreamPtr stream;

    ~Party()
    {
        if (agent) {
            agent->removeListener(&listener);
            agent->stop();
        }
    }
};

// Whether a message read off the wire is a 2xx to an INVITE.
inline bool isInviteSuccess(const QByteArray &message)
{
    if (!message.startsWith("SIP/2.0 2"))
        return false;
    const qsizetype cseq = message.indexOf("\r\nCSeq:");
    if (cseq < 0)
        return false;
    const qsizetype end = message.indexOf("\r\n", cseq + 2);
    return message.mid(cseq, end < 0 ? -1 : end - cseq).contains(" INVITE");
}

inline QString passwordOf(const QString &user)
{
    return QStringLiteral("bench-") + user;
}

// An agent of `user` registered at the registrar of `domain` over `wss`;
// null unless registered within 10 s.
inline std::unique_ptr<Party> registered(const QUrl &wss, const QString &domain, const QString &user,
                                         std::shared_ptr<platform::sip::MediaEndpoint> media,
                                         platform::sip::MediaStreamPtr stream, const QString &stunUrl = {})
{
    auto p = std::make_unique<Party>();
    p->user = user;
    p->stream = std::move(stream);
    platform::sip::Settings s;
    s.webSocketUrl = wss;
    s.uri = user + QLatin1Char('@') + domain;
    s.password = passwordOf(user);
    if (!stunUrl.isEmpty())
        s.iceServers = {platform::sip::IceServer{{stunUrl}}};
    p->agent = std::make_unique<platform::sip::WsUserAgent>(std::move(media));
    p->agent->addListener(&p->listener);
    p->agent->start(s);
    if (!waitUntil([&] { return p->listener.registered; }, 10000))
        return nullptr;
    return p;
}

inline std::unique_ptr<Party> registered(const sipsupport::Kamailio &kamailio, const QString &user,
                                         std::shared_ptr<platform::sip::MediaEndpoint> media,
                                         platform::sip::MediaStreamPtr stream, const QString &stunUrl = {})
{
    return registered(kamailio.wssUrl(), kamailio.address(), user, std::move(media), std::move(stream), stunUrl);
}

// The test sources on loopback, nothing played.
inline platform::gstmedia::GstMediaOptions mediaOptions()
{
    auto o = platform::gstmedia::GstMediaOptions::fromEnvironment();
    o.testSources = true;
    o.playRemoteAudio = false;
    o.defaultLocalAddresses = {QStringLiteral("127.0.0.1")};
    return o;
}

// Captures two streams, one per side of the calls; false (and why, on
// standard error) when either fails within 15 s.
inline bool captureTwo(platform::gstmedia::GstMediaDevices &devices, bool video,
                       std::shared_ptr<platform::MediaStream> &a, std::shared_ptr<platform::MediaStream> &b)
{
    bool done = false;
    // The coroutine takes what it fills as parameters: a capturing lambda
    // would be gone before the coroutine ends.
    [](platform::gstmedia::GstMediaDevices &d, bool v, std::shared_ptr<platform::MediaStream> &first,
       std::shared_ptr<platform::MediaStream> &second, bool &finished) -> QCoro::Task<void> {
        try {
            first = co_await d.getUserMedia(platform::MediaConstraints::of(true, v));
            second = co_await d.getUserMedia(platform::MediaConstraints::of(true, v));
        } catch (const std::exception &e) {
            std::fprintf(stderr, "capture failed: %s\n", e.what());
        }
        finished = true;
    }(devices, video, a, b, done);
    (void)waitUntil([&] { return done; }, 15000);
    return a && b;
}

} // namespace benchcalls
