// quorvel-answerer: the demo PBX's answering extension. It registers one
// extension over WSS with our own SIP agent, as a client does, and answers
// every call after one ring with the media layer's test sources: a tone, and
// test frames when the call has video. scripts/run.sh starts it with the
// settings the simulator wrote (STATE/answerer/settings.json, owner-only:
// it holds the extension's password) and stops it with SIGTERM.
#include "base/async.h"
#include "base/console.h"
#include "base/quit_on_signals.h"
#include "base/tls.h"
#include "platform/media/gst/gst_media_devices.h"
#include "platform/sip/ws_user_agent.h"
#include "platform/sipmedia/sip_media_endpoint.h"
#include "platform/sipmedia/sip_media_stream.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <map>

using namespace platform;
using namespace std::chrono_literals;

namespace {

// One ring of a telephone, before the answer.
constexpr auto kRing = 2s;
// Its own tone, so that a caller hears someone other than itself.
constexpr double kToneHz = 660;

class Answerer final : public sip::Listener {
public:
    Answerer(gstmedia::GstMediaDevices &devices, QString name) : _devices(devices), _name(std::move(name)) {}

    void setAgent(sip::UserAgent *agent) { _agent = agent; }

    void registrationStateChanged(const sip::RegistrationStateEvent &event) override
    {
        print(QStringLiteral("Answering extension %1: %2").arg(_name, sip::stateName(event.state)));
    }

    void callStateChanged(const sip::CallPtr &call, const sip::CallStateEvent &event) override
    {
        if (call && event.state == sip::CallState::REFER && event.originator == sip::Originator::remote &&
            !event.referTo.isEmpty()) {
            transfer(call, event.referTo);
            return;
        }
        if (call && call->direction() == sip::Direction::outgoing) {
            transferredCallChanged(call, event);
            return;
        }
        if (!call || call->direction() != sip::Direction::incoming)
            return;
        if (event.state == sip::CallState::CALL_INITIATION) {
            print(QStringLiteral("Answering extension %1: a call from %2 rings").arg(_name, call->remoteIdentity()));
            std::weak_ptr<sip::Call> weak = call;
            QTimer::singleShot(kRing, &_context, [this, weak] {
                if (const sip::CallPtr c = weak.lock(); c && !c->isEnded())
                    answer(c);
            });
        } else if (event.state == sip::CallState::ENDED || event.state == sip::CallState::FAILED) {
            const auto held = _streams.find(call->id());
            if (held != _streams.end()) {
                held->second->dispose();
                _streams.erase(held);
            }
            print(QStringLiteral("Answering extension %1: the call from %2 ended").arg(_name, call->remoteIdentity()));
        }
    }

private:
    // A caller transferred its call to target: the extension calls the
    // target with its test sources and tells the caller how that goes.
    void transfer(const sip::CallPtr &from, const QString &target)
    {
        print(QStringLiteral("Answering extension %1: transferred to %2").arg(_name, target));
        detach(transferTask(from, target), QStringLiteral("answering extension transfer"));
    }

    QCoro::Task<void> transferTask(sip::CallPtr from, QString target)
    {
        std::shared_ptr<MediaStream> media;
        try {
            media = co_await _devices.getUserMedia(MediaConstraints::of(true, false));
        } catch (const std::exception &) {
            from->notifyTransfer(503, QStringLiteral("Service Unavailable"));
            co_return;
        }
        sip::CallPtr placed = _agent ? _agent->call(target, true, wrapMediaStream(media)) : nullptr;
        if (!placed) {
            media->dispose();
            if (!from->isEnded())
                from->notifyTransfer(404, QStringLiteral("Not Found"));
            co_return;
        }
        _streams[placed->id()] = media;
        _transfers[placed->id()] = from;
    }

    void transferredCallChanged(const sip::CallPtr &call, const sip::CallStateEvent &event)
    {
        const auto held = _transfers.find(call->id());
        const bool final = event.state == sip::CallState::ACCEPTED || event.state == sip::CallState::FAILED ||
                           event.state == sip::CallState::ENDED;
        if (held != _transfers.end() && final) {
            const std::shared_ptr<sip::Call> from = held->second.lock();
            _transfers.erase(held);
            const bool ok = event.state == sip::CallState::ACCEPTED;
            const int status = ok ? 200 : (event.statusCode >= 300 ? event.statusCode : 487);
            if (from && !from->isEnded()) {
                try {
                    from->notifyTransfer(status, ok ? QStringLiteral("OK") : event.cause);
                } catch (const sip::CallError &) {
                    // The caller's call is over: nobody to tell.
                }
            }
        }
        if (event.state == sip::CallState::ENDED || event.state == sip::CallState::FAILED) {
            const auto stream = _streams.find(call->id());
            if (stream != _streams.end()) {
                stream->second->dispose();
                _streams.erase(stream);
            }
        }
    }

    QCoro::Task<void> answerTask(sip::CallPtr call)
    {
        const bool video = call->remoteHasVideo();
        std::shared_ptr<MediaStream> media;
        try {
            media = co_await _devices.getUserMedia(MediaConstraints::of(true, video));
        } catch (const std::exception &e) {
            print(
                QStringLiteral("Answering extension %1: no test sources: %2").arg(_name, QString::fromUtf8(e.what())));
            call->hangup();
            co_return;
        }
        if (call->isEnded()) {
            media->dispose();
            co_return;
        }
        _streams[call->id()] = media;
        try {
            call->answer(!video, wrapMediaStream(media));
            print(QStringLiteral("Answering extension %1: answered %2 with a tone%3")
                      .arg(_name, call->remoteIdentity(), video ? QStringLiteral(" and test frames") : QString()));
        } catch (const sip::CallError &e) {
            print(QStringLiteral("Answering extension %1: cannot answer: %2").arg(_name, QString::fromUtf8(e.what())));
        }
    }
    void answer(const sip::CallPtr &call) { detach(answerTask(call), QStringLiteral("answering extension")); }

    gstmedia::GstMediaDevices &_devices;
    QString _name;
    QObject _context;
    std::map<QString, std::shared_ptr<MediaStream>> _streams;
    // The calls placed for a transfer, by Call-ID: the call that asked for it.
    std::map<QString, std::weak_ptr<sip::Call>> _transfers;
    sip::UserAgent *_agent = nullptr;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorvel-answerer"));
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3 || args[1] != QLatin1String("--settings")) {
        print(QStringLiteral("usage: quorvel-answerer --settings FILE"));
        return 2;
    }
    QFile file(args[2]);
    const QJsonObject s =
        file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    const QString user = s.value(QStringLiteral("user")).toString();
    if (user.isEmpty()) {
        print(QStringLiteral("quorvel-answerer: cannot read the settings in ") + args[2]);
        return 1;
    }
    if (!quitOnSignals(app) || !tls::installCaFromEnvironment()) {
        print(QStringLiteral("quorvel-answerer: cannot watch for SIGTERM or read QUORVEL_CA_FILE"));
        return 1;
    }

    gstmedia::GstMediaOptions options;
    options.testSources = true;
    options.toneFrequency = kToneHz;
    options.playRemoteAudio = false;
    options.defaultLocalAddresses = {QStringLiteral("127.0.0.1")};
    gstmedia::GstMediaDevices devices(options);
    auto endpoint = std::make_shared<SipMediaEndpoint>(&devices);

    sip::Settings settings;
    settings.webSocketUrl = QUrl(s.value(QStringLiteral("url")).toString());
    settings.uri = user + QLatin1Char('@') + s.value(QStringLiteral("domain")).toString();
    settings.authorizationUser = user;
    settings.password = s.value(QStringLiteral("password")).toString();
    settings.displayName = s.value(QStringLiteral("name")).toString();
    settings.userAgent = QStringLiteral("quorvel-answerer");
    settings.takeTransfers = true;

    sip::WsUserAgent agent(endpoint);
    Answerer answerer(devices, user);
    answerer.setAgent(&agent);
    agent.addListener(&answerer);
    agent.start(settings);
    const int rc = QCoreApplication::exec();
    // Unregistered before it goes, so that the directory shows it gone.
    agent.stop();
    QTimer::singleShot(1s, &app, &QCoreApplication::quit);
    QCoreApplication::exec();
    agent.removeListener(&answerer);
    return rc;
}
