#include "app/models/sip/sipModel.h"

#include "app/globals/bus.h"
#include "app/globals/bus_actions.h"
#include "app/globals/bus_message.h"
#include "app/globals/joins.h"
#include "app/globals/process.h"
#include "app/globals/session.h"
#include "app/globals/wssclient.h"
#include "app/models/sessionModel.h"
#include "base/async.h"
#include "base/console.h"
#include "base/endpoints.h"
#include "base/json_read.h"
#include "base/process_reset.h"
#include "platform/prefs/preferences.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>

#include <algorithm>

namespace {

using platform::sip::RegistrationState;
using platform::sip::TransportState;

const QString kSips = QStringLiteral("sips");

// The protected store's entry of an account's password.
QString passwordKey(const SipModel &sip)
{
    return QStringLiteral("sip_password:") + sip.auth_user + QLatin1Char('@') + sip.sip_server;
}

// The password entries this run wrote, so that those of accounts that left are removed.
QSet<QString> &storedPasswords()
{
    static QSet<QString> keys;
    [[maybe_unused]] static const bool reset = processReset::add([] { keys.clear(); });
    return keys;
}

} // namespace

namespace sipmodel_detail {

// One start of an account's agent, from the start to its outcome: the agent
// reports a registration state, the WebSocket of this start fails, or
// SipModel::registrationWait passes without a word. Whoever waits for the
// outcome hears of it on a later turn, never inside the agent's callback.
class RegistrationAttempt final : public QObject {
    Q_OBJECT
public:
    explicit RegistrationAttempt(std::chrono::milliseconds wait)
    {
        _timer.setSingleShot(true);
        connect(&_timer, &QTimer::timeout, this, &RegistrationAttempt::settle);
        _timer.start(wait);
    }

    void settle()
    {
        if (settled)
            return;
        settled = true;
        _timer.stop();
        QTimer::singleShot(0, this, [this] { Q_EMIT settledChanged(); });
    }

    bool settled = false;
    // The agent has reported this start's connection. A replaced agent's last
    // report (its disconnection) comes before it and says nothing of this start.
    bool connecting = false;

Q_SIGNALS:
    void settledChanged();

private:
    QTimer _timer;
};

} // namespace sipmodel_detail

using sipmodel_detail::RegistrationAttempt;

SipModel::SipModel()
{
    headers.insert(QStringLiteral("Origin"), QString());
    headers.insert(QStringLiteral("Host"), QString());
}

SipModel::~SipModel()
{
    // Whoever still waits for this account's registration (a start step, a
    // dial) hears that there is none and ends, rather than waiting on for an
    // account that is gone.
    if (_attempt)
        _attempt->settle();
    if (!_agent)
        return;
    if (_listening)
        _agent->removeListener(this);
    // The agent may be reporting to someone else further up the stack (a call
    // screen); it goes on the next turn, once that has returned.
    if (QCoreApplication::instance()) {
        std::shared_ptr<platform::sip::UserAgent> agent(std::move(_agent));
        QTimer::singleShot(0, QCoreApplication::instance(), [agent] {});
    }
}

platform::sip::UserAgent &SipModel::agent()
{
    if (!_agent)
        _agent = platform::sip::createUserAgent();
    return *_agent;
}

QString SipModel::stunHost()
{
    const QString host = qEnvironmentVariable("QUORVEL_STUN_HOST");
    return Endpoints::isHostName(host) ? host : QStringLiteral("stun.quorvel.invalid");
}

// The agent's address, built from its parts: the server's texts never go
// through a parser that could read a user, another host or a path into them.
// None (the agent refuses to start) unless the server is a host name and the
// port text is empty or ":" and a port number.
QUrl SipModel::webSocketAddress(const QString &server, const QString &portnum)
{
    if (!Endpoints::isHostName(server))
        return {};
    QUrl url;
    url.setScheme(QStringLiteral("wss"));
    url.setHost(server);
    if (!portnum.isEmpty()) {
        static const QRegularExpression port(QStringLiteral("^:[0-9]{1,5}$"));
        const int number = portnum.mid(1).toInt();
        if (!port.match(portnum).hasMatch() || number < 1 || number > 65535)
            return {};
        url.setPort(number);
    }
    url.setPath(QStringLiteral("/ws"));
    return url;
}

std::shared_ptr<SipModel> SipModel::make(const Json &record)
{
    const Json &obj = jr::object(record, "SIP account");
    auto sip = std::make_shared<SipModel>();
    sip->sip_server = jr::textAlways(obj, "sip_server");
    sip->sip_portnum = jr::textAlways(obj, "sip_portnum");
    sip->auth_user = jr::textAlways(obj, "auth_user");
    sip->auth_password = jr::textAlways(obj, "auth_password");
    sip->display_name = jr::textAlways(obj, "display_name");
    sip->configure();
    return sip;
}

void SipModel::configure()
{
    uri = auth_user + QLatin1Char('@') + sip_server;
    wsUrl = QStringLiteral("wss://") + sip_server + sip_portnum + QStringLiteral("/ws");
    headers.insert(QStringLiteral("Origin"), QStringLiteral("https://") + sip_server);
    headers.insert(QStringLiteral("Host"), sip_server + QStringLiteral(":8089"));

    platform::sip::Settings settings;
    // A server's text becomes an address only when it is a host name; the
    // agent refuses to start without one.
    settings.webSocketUrl = webSocketAddress(sip_server, sip_portnum);
    for (const auto &[name, value] : headers)
        settings.extraHeaders.append({name, value});
    settings.uri = uri;
    settings.authorizationUser = auth_user;
    settings.password = auth_password;
    settings.displayName = display_name;
    settings.userAgent = QStringLiteral("Quorvel 1.0.0+6");
    settings.dtmfMode = platform::sip::DtmfMode::rfc2833;
    settings.registerOnStart = true;
    settings.registerExpires = 3600;
    settings.iceServers = {platform::sip::IceServer{{QStringLiteral("stun:") + stunHost() + QStringLiteral(":19302")}}};
    uaSettings = settings;
}

std::shared_ptr<SipModel> SipModel::fromJson(const Json &record)
{
    std::shared_ptr<SipModel> sip = make(record);
    sip->bindEventListeners();
    sip->startAgent();
    sip->wsClient = WSClient::create(sip);
    sip->wsClient->onAccountOffered = [](const Json &offered, const std::shared_ptr<WSClient> &client) {
        addJoinedAccount(offered, client);
    };
    sip->wsClient->startWSIfNeeded(Globals::session);
    return sip;
}

namespace {

// A PBX hands a user a few extensions of its own. A server that sends more
// accounts than this (its frames repeated or mangled) adds no more of them,
// so that the list of accounts cannot grow without end.
constexpr std::ptrdiff_t maxJoinedAccountsPerServer = 32;

// The record gives the account exactly what it holds.
bool sameRecord(const SipModel &held, const Json &record)
{
    return held.sip_portnum == jr::textAlways(record, "sip_portnum") &&
           held.auth_password == jr::textAlways(record, "auth_password") &&
           held.display_name == jr::textAlways(record, "display_name");
}

} // namespace

void SipModel::addJoinedAccount(const Json &record, const std::shared_ptr<WSClient> &client)
{
    const QString server = jr::textAlways(record, "sip_server");
    const QString user = jr::textAlways(record, "auth_user");
    const auto held = std::find_if(Globals::sips.begin(), Globals::sips.end(), [&](const auto &sip) {
        return sip && sip->auth_user == user && sip->sip_server == server;
    });
    if (held != Globals::sips.end()) {
        // The account is held already: the same record changes nothing (its
        // registration and calls go on); another one (a new password, port
        // or name) replaces it in place.
        if (sameRecord(**held, record)) {
            print(QStringLiteral("<= JOIN: already listed: ") + user + QLatin1Char('@') + server);
            return;
        }
        print(QStringLiteral("<= JOIN: replaces ") + user + QLatin1Char('@') + server);
        const std::shared_ptr<SipModel> old = *held;
        // The channel that brought the frame stays with the new account.
        if (old->wsClient == client)
            old->wsClient = nullptr;
        old->leave();
        std::shared_ptr<SipModel> account = fromJson(record, client);
        *std::find(Globals::sips.begin(), Globals::sips.end(), old) = account;
        Globals::sipSelected = account;
        detach(account->registerIfNeeded(), QStringLiteral("registerIfNeeded()"));
        return;
    }
    const auto ofServer = std::count_if(Globals::sips.begin(), Globals::sips.end(),
                                        [&](const auto &sip) { return sip && sip->sip_server == server; });
    if (ofServer >= maxJoinedAccountsPerServer) {
        print(QStringLiteral("<= JOIN: too many accounts of this server, ignored: ") + user + QLatin1Char('@') +
              server);
        return;
    }
    std::shared_ptr<SipModel> account = fromJson(record, client);
    Globals::sips.push_back(account);
    detach(account->registerIfNeeded(), QStringLiteral("registerIfNeeded()"));
    Globals::sipSelected = account;
}

std::shared_ptr<SipModel> SipModel::fromJson(const Json &record, std::shared_ptr<WSClient> client)
{
    std::shared_ptr<SipModel> sip = make(record);
    sip->bindEventListeners();
    sip->startAgent();
    sip->wsClient = std::move(client);
    return sip;
}

Json SipModel::toJson() const
{
    Json j = Json::object();
    j["sip_server"] = ss(sip_server);
    j["sip_portnum"] = ss(sip_portnum);
    j["auth_user"] = ss(auth_user);
    j["auth_password"] = ss(auth_password);
    j["display_name"] = ss(display_name);
    return j;
}

void SipModel::bindEventListeners()
{
    if (_listening)
        return;
    agent().addListener(this);
    _listening = true;
}

void SipModel::startAgent()
{
    _attempt = std::make_shared<RegistrationAttempt>(registrationWait);
    agent().start(uaSettings);
    agent().registerNow();
}

bool SipModel::registrationPending() const
{
    return _attempt && !_attempt->settled;
}

QCoro::Task<bool> SipModel::registerIfNeeded()
{
    if (_left || Globals::sessionClosing)
        co_return false;
    if (registrationState == RegistrationState::registered)
        co_return true;
    if (registrationPending()) {
        // The start step, the join and a dial all ask while the first start
        // is still registering: another start would drop that one, with its
        // WebSocket and its REGISTER, and begin again. Its outcome answers.
        // The wait holds the account weakly: an account dropped with the
        // state settles its start and the wait ends with it.
        const std::weak_ptr<SipModel> self = weak_from_this();
        const std::shared_ptr<RegistrationAttempt> attempt = _attempt;
        if (!self.expired() && !attempt->settled)
            co_await qCoro(attempt.get(), &RegistrationAttempt::settledChanged);
        if (self.expired())
            co_return false;
        co_return !_left && registrationState == RegistrationState::registered;
    }
    startAgent();
    co_return false;
}

void SipModel::unRegisterIfNeeded()
{
    if (_agent && _agent->isRegistered())
        _agent->unregister();
}

void SipModel::leave()
{
    _left = true;
    closeWS();
    if (_agent)
        _agent->stop();
    // Whoever waits for a registration of ours hears that there is none.
    if (_attempt)
        _attempt->settle();
}

void SipModel::registrationStateChanged(const platform::sip::RegistrationStateEvent &event)
{
    registrationState = event.state;
    if (event.state == RegistrationState::registered) {
        QTimer::singleShot(0, [weak = weak_from_this()] {
            if (auto self = weak.lock())
                self->onRegistered();
        });
    }
    // Whatever the state, the start under way has its answer (a waiting dial
    // goes on after the registered work above).
    if (_attempt)
        _attempt->settle();
}

void SipModel::onRegistered()
{
    if (_left)
        return;
    const std::optional<platform::sip::Contact> contact = agent().contact();
    if (!contact)
        return;
    static const QRegularExpression form(QStringLiteral("^sip:([^@]+)@([^;]+);transport=(.*)$"));
    const QRegularExpressionMatch m = form.match(contact->uri);
    if (!m.hasMatch())
        return;
    contactName = m.captured(1);
    contactHost = m.captured(2);
    contactTransport = m.captured(3);
    if (wsClient)
        wsClient->sendWSRegisterIfNeeded(Globals::session, shared_from_this());
    print(QStringLiteral("\r\n+++++++++++++++++3002: contact         = ") + contact->toString());
    print(QStringLiteral("\r\n+++++++++++++++++3002: contact.uri     = ") + contact->uri);
    print(QStringLiteral("\r\n+++++++++++++++++3002: contact.uri.toAor= ") + contact->aor + QStringLiteral("\r\n"));
    Globals::app().homeStreamController.post(busMessage(BusAction::registerstate));
}

void SipModel::transportStateChanged(const platform::sip::TransportStateEvent &event)
{
    const QString name = platform::sip::stateName(event.state);
    switch (event.state) {
    case TransportState::none:
        print(QStringLiteral("+++++++++++++++ 1941.4: homePage transportStateChanged( state: NONE) callState ") + name);
        break;
    case TransportState::connecting:
        print(QStringLiteral("+++++++++++++++ 1941.3: homePage transportStateChanged( state: CONNECTING) callState ") +
              name);
        break;
    case TransportState::connected:
        print(QStringLiteral("+++++++++++++++ 1941.2: homePage transportStateChanged( state: CONNECTED) callState ") +
              name);
        break;
    case TransportState::disconnected:
        print(QStringLiteral("+++++++++++++++ 1941.1: homePage transportStateChanged( state: DISCONNECTED) callState") +
              name);
        break;
    }
    if (!_attempt)
        return;
    if (event.state == TransportState::connecting)
        _attempt->connecting = true;
    else if (event.state == TransportState::disconnected && _attempt->connecting)
        _attempt->settle(); // unreachable now: not registered
}

void SipModel::onNewMessage(const platform::sip::MessageEvent &message)
{
    print(QStringLiteral("+++++++++++++++ 1572: homePage onNewMessage(SIPMessageRequest msg) ") + message.toString());
}

void SipModel::startWSIfNeeded()
{
    if (wsClient && !_left && !Globals::sessionClosing)
        wsClient->startWSIfNeeded(Globals::session);
}

void SipModel::sendWSAwakeStatus(int status)
{
    if (wsClient && !_left)
        wsClient->sendWSAwakeStatus(status, Globals::session);
}

void SipModel::closeWS()
{
    if (wsClient)
        wsClient->closeWS();
}

void SipModel::saveToPreferences()
{
    platform::Preferences *prefs = Globals::prefs;
    if (!prefs)
        return;
    Json list = Json::array();
    QSet<QString> keys;
    for (const std::shared_ptr<SipModel> &sip : Globals::sips) {
        Json record = sip->toJson();
        record.erase("auth_password");
        list.push_back(dumpJson(record).toStdString());
        const QString key = passwordKey(*sip);
        keys.insert(key);
        detach(prefs->writeSecret(key, sip->auth_password), QStringLiteral("saveToPreferences() sips"));
    }
    prefs->setString(kSips, QString::fromUtf8(dumpJson(list)));
    for (const QString &gone : storedPasswords() - keys)
        detach(prefs->removeSecret(gone), QStringLiteral("saveToPreferences() sips"));
    storedPasswords() = keys;
}

std::shared_ptr<SipModel> SipModel::findOne(const QString &authUser, const QString &sipServer)
{
    for (const std::shared_ptr<SipModel> &sip : Globals::sips) {
        if (sip->auth_user == authUser && sip->sip_server == sipServer)
            return sip;
    }
    return nullptr;
}

QString SipModel::sessionDeviceToken() const
{
    const std::shared_ptr<SessionModel> &session = Globals::session;
    return session && session->device ? session->device->deviceToken() : QString();
}

#include "sipModel.moc"
