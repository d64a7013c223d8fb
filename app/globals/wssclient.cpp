#include "app/globals/wssclient.h"

#include "app/globals/directory.h"
#include "app/globals/redact.h"
#include "app/globals/session.h"
#include "app/globals/wsAccount.h"
#include "app/globals/wsChannel.h"
#include "app/models/myPhone/sipChannelModel.h"
#include "app/models/sessionModel.h"
#include "app/models/sip/callModel.h"
#include "app/utils/isoDateTime.h"
#include "base/console.h"
#include "base/endpoints.h"
#include "base/json_read.h"

namespace {

// QObjects shared with signal handlers further up the stack go on the next
// turn, never from inside one of their own signals.
template <typename T> std::shared_ptr<T> sharedLater(T *object)
{
    return std::shared_ptr<T>(object, [](T *o) { o->deleteLater(); });
}

QString sessionDeviceToken(const std::shared_ptr<SessionModel> &session)
{
    return session && session->device ? session->device->deviceToken() : QString();
}

Json frameOf(const char *type)
{
    Json frame = Json::object();
    frame["type"] = type;
    return frame;
}

const QString kNotReadyAmi = QStringLiteral("164: sendWSSIPPark() Not ready. Reconnect...");

} // namespace

WSClient::WSClient(QObject *parent) : QObject(parent)
{
    _startTimer.setSingleShot(true);
    connect(&_startTimer, &QTimer::timeout, this, [this] {
        if (_state != State::connecting)
            return;
        openChannel(std::exchange(_pendingSession, nullptr));
    });
}

WSClient::~WSClient() = default;

std::shared_ptr<WSClient> WSClient::create(const std::shared_ptr<WsAccount> &account)
{
    std::shared_ptr<WSClient> client = sharedLater(new WSClient());
    if (account) {
        const QUrl address = Endpoints::pbxWebSocket(account->wsServer(), QStringLiteral("/ws"));
        client->url = address.isValid() ? address.toString() : QString();
        client->account = account;
    }
    return client;
}

QString WSClient::serverHost() const
{
    return QUrl(url).host();
}

void WSClient::startWSIfNeeded(std::shared_ptr<SessionModel> session)
{
    if (_state != State::idle)
        return;
    _state = State::connecting;
    _pendingSession = std::move(session);
    _startTimer.start(startDelay);
}

void WSClient::retryWS(std::shared_ptr<SessionModel> session)
{
    QTimer::singleShot(retryDelay, this, [this, generation = _generation, session = std::move(session)] {
        if (generation == _generation)
            startWSIfNeeded(session);
    });
}

void WSClient::closeWS()
{
    ++_generation;
    _startTimer.stop();
    _pendingSession.reset();
    if (_channel)
        _channel->close(QWebSocketProtocol::CloseCodeGoingAway);
    _state = State::idle;
}

void WSClient::openChannel(std::shared_ptr<SessionModel> session)
{
    std::shared_ptr<WSChannel> channel = sharedLater(new WSChannel());
    _channel = channel;
    if (!channel->open(QUrl(url))) {
        _state = State::idle;
        return;
    }
    WSChannel *raw = channel.get();
    // Handlers hold the channel weakly: the client owns it, and a newer attempt replaces it.
    std::weak_ptr<WSChannel> weak = channel;
    connect(raw, &WSChannel::readySettled, this, [this, weak, session](bool ok, const QString &) {
        if (auto ch = weak.lock())
            onReady(ch, ok, session);
    });
    connect(raw, &WSChannel::textReceived, this, [this, session](const QString &text) { onFrame(text, session); });
    connect(raw, &WSChannel::binaryReceived, this, [this](const QByteArray &bytes) { onBinaryFrame(bytes); });
    connect(raw, &WSChannel::streamError, this, [this, weak, session](const QString &error) {
        auto ch = weak.lock();
        print(QStringLiteral("1707: onError: ") + error);
        if (!ch || ch != _channel)
            return;
        _state = State::idle;
        if (!ch->closedByApp())
            retryWS(session);
    });
    connect(raw, &WSChannel::streamDone, this, [this, weak, session] {
        auto ch = weak.lock();
        print(QStringLiteral("1711: onDone:"));
        if (!ch || ch != _channel)
            return;
        _state = State::idle;
        if (!ch->closedByApp())
            retryWS(session);
    });
}

void WSClient::onReady(const std::shared_ptr<WSChannel> &channel, bool ok, const std::shared_ptr<SessionModel> &session)
{
    if (channel != _channel)
        return;
    if (!ok) {
        print(QStringLiteral("1715: WebsocketChannel was unable to establishconnection"));
        _state = State::idle;
        if (!channel->closedByApp())
            retryWS(session);
        return;
    }
    _state = State::open;
    sendWSRegisterIfNeeded(session);
}

void WSClient::send(std::function<std::optional<Json>()> build, QString prefix, QString notReady,
                    std::function<void()> onNotReady, WhenSent whenSent)
{
    if (!_channel) {
        if (whenSent)
            whenSent(false);
        return;
    }
    std::shared_ptr<WSChannel> channel = _channel;
    auto finish = [weak = std::weak_ptr<WSChannel>(channel), build = std::move(build), prefix = std::move(prefix),
                   notReady = std::move(notReady), onNotReady = std::move(onNotReady), whenSent = std::move(whenSent)] {
        auto ch = weak.lock();
        if (ch && ch->ready() == WSChannel::Ready::done) {
            const std::optional<Json> frame = build();
            if (!frame) {
                if (whenSent)
                    whenSent(false);
                return;
            }
            print(prefix + redact::jsonText(*frame));
            if (ch->send(QString::fromUtf8(dumpJson(*frame)))) {
                if (whenSent)
                    whenSent(true);
                return;
            }
        }
        if (whenSent)
            whenSent(false);
        print(notReady);
        // A channel the app closed stays closed: its failed sends start nothing.
        if (onNotReady && !(ch && ch->closedByApp()))
            onNotReady();
    };
    if (channel->ready() == WSChannel::Ready::pending)
        connect(channel.get(), &WSChannel::readySettled, this, finish, Qt::SingleShotConnection);
    else
        finish();
}

void WSClient::sendWSRegisterIfNeeded(std::shared_ptr<SessionModel> session, std::shared_ptr<WsAccount> of)
{
    std::weak_ptr<WsAccount> who = of ? std::weak_ptr<WsAccount>(of) : account;
    send(
        [who, session]() -> std::optional<Json> {
            const std::shared_ptr<WsAccount> sip = who.lock();
            const WsAccount::Contact contact = sip ? sip->wsContact() : WsAccount::Contact();
            Json frame = frameOf("REGISTER");
            frame["username"] = ss(session ? session->user.username : QString());
            frame["exten"] = ss(contact.exten);
            frame["contact_name"] = ss(contact.name);
            frame["contact_host"] = ss(contact.host);
            frame["contact_transport"] = ss(contact.transport);
            frame["device_type"] = ss(session && session->device ? session->device->type : QString());
            frame["device_token"] = ss(sessionDeviceToken(session));
            frame["date"] = ss(isoDateTime::localText(isoDateTime::nowMicros()));
            return frame;
        },
        QStringLiteral("1768: "), QStringLiteral("1615: sendWSRegisterIfNeeded() Not ready. Reconnect..."),
        [weak = weak_from_this(), session] {
            if (auto self = weak.lock())
                self->retryWS(session);
        });
}

void WSClient::sendWSAwakeStatus(int status, std::shared_ptr<SessionModel> session)
{
    send(
        [account = account, status, session]() -> std::optional<Json> {
            const std::shared_ptr<WsAccount> sip = account.lock();
            if (!sip || !sip->wsRegistered())
                return std::nullopt;
            Json frame = frameOf("AWAKE_STATUS");
            frame["status"] = status == 1 ? "1" : "0";
            frame["device_token"] = ss(sessionDeviceToken(session));
            return frame;
        },
        QStringLiteral("1768: "), QStringLiteral("1615: Not ready. Reconnect..."));
}

void WSClient::sendWSSIPRing(const QString &deviceToken, const QString &callId, const QString &state)
{
    send(
        [deviceToken, callId, state]() -> std::optional<Json> {
            Json frame = frameOf("SIP_RING");
            frame["call_id"] = ss(callId);
            frame["device_token"] = ss(deviceToken);
            frame["state"] = ss(state);
            frame["date"] = ss(isoDateTime::localText(isoDateTime::nowMicros()));
            return frame;
        },
        QStringLiteral("160: "), QStringLiteral("164: sendWSAnswer() Not ready. Reconnect..."));
}

void WSClient::sendWSAMICoreShowChannels()
{
    send(
        []() -> std::optional<Json> {
            Globals::sip_channels.clear();
            return frameOf("AMI_CORESHOWCHANNELS");
        },
        QStringLiteral("160: "), kNotReadyAmi);
}

void WSClient::sendWSAMIPark(const QString &channel, WhenSent whenSent)
{
    send(
        [channel]() -> std::optional<Json> {
            Json frame = frameOf("AMI_PARK");
            frame["channel"] = ss(channel);
            return frame;
        },
        QStringLiteral("160: "), kNotReadyAmi, {}, std::move(whenSent));
}

void WSClient::sendWSAMIRedirec(const QString &channel, const QString &exten, const QString &context, WhenSent whenSent)
{
    send(
        [channel, exten, context]() -> std::optional<Json> {
            Json frame = frameOf("AMI_REDIRECT");
            frame["channel"] = ss(channel);
            frame["exten"] = ss(exten);
            frame["context"] = ss(context);
            frame["extra_channel"] = "";
            frame["extra_exten"] = "";
            frame["extra_context"] = "";
            return frame;
        },
        QStringLiteral("160: "), kNotReadyAmi, {}, std::move(whenSent));
}

void WSClient::sendWSAMIMuteAudio(const QString &channel, const QString &state, WhenSent whenSent)
{
    send(
        [channel, state]() -> std::optional<Json> {
            Json frame = frameOf("AMI_MUTEAUDIO");
            frame["channel"] = ss(channel);
            frame["direction"] = "all";
            frame["state"] = ss(state);
            return frame;
        },
        QStringLiteral("160: "), kNotReadyAmi, {}, std::move(whenSent));
}

void WSClient::sendPong()
{
    print(QStringLiteral("-> PONG"));
    if (_channel)
        _channel->send(QString::fromUtf8(dumpJson(frameOf("PONG"))));
}

std::shared_ptr<CallModel> WSClient::createOutgoingCallCommon(const QString &fromNumber, const QString &toNumber)
{
    std::shared_ptr<CallModel> call = CallModel::defaultOutgoing(toNumber, toNumber);
    call->fromUsername = Globals::session ? Globals::session->user.username : QString();
    call->from = fromNumber;
    return call;
}
