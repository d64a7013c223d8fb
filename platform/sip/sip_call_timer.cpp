// The session timer of a call (RFC 4028): the interval agreed with the
// peer, the refreshes we send where we are the refresher, and the end of a
// session that nobody refreshed.
#include "platform/sip/sip_call.h"

#include "platform/sip/call_manager.h"
#include "platform/sip/grammar.h"

#include <QRandomGenerator>

namespace platform::sip {

namespace {

struct SessionExpires {
    int seconds = 0;
    QString refresher; // "uac", "uas" or ""
};

// delta-seconds *( SEMI se-params ) (RFC 4028 4).
std::optional<SessionExpires> parseSessionExpires(const QString &value)
{
    grammar::Cursor c(value);
    c.skipWs();
    const QStringView digits = c.takeWhile([](QChar ch) { return ch.unicode() >= '0' && ch.unicode() <= '9'; });
    const auto seconds = grammar::decimal(digits, 86400 * 7);
    Params params;
    if (!seconds || *seconds == 0 || !parseParams(c, params))
        return std::nullopt;
    c.skipWs();
    if (!c.atEnd())
        return std::nullopt;
    SessionExpires se;
    se.seconds = static_cast<int>(*seconds);
    se.refresher = params.get(u"refresher").value_or(QString()).toLower();
    if (se.refresher != QLatin1String("uac") && se.refresher != QLatin1String("uas"))
        se.refresher.clear();
    return se;
}

} // namespace

int SipCall::minSessionInterval() const
{
    return _manager ? static_cast<int>(_manager->identity().minSessionExpires.count()) : 90;
}

bool SipCall::sessionIntervalTooSmall(const Message &request) const
{
    const auto value = request.header(u"Session-Expires");
    const auto se = value ? parseSessionExpires(*value) : std::nullopt;
    const bool uacSupports = request.listHas(u"Supported", u"timer") || request.listHas(u"Require", u"timer");
    return se && uacSupports && se->seconds < minSessionInterval();
}

void SipCall::refuseSessionInterval(ServerTransaction *t)
{
    Message r = t->makeResponse(422, QStringLiteral("Session Interval Too Small"), _localTag);
    r.addHeader(QStringLiteral("Min-SE"), QString::number(minSessionInterval()));
    t->respond(r);
}

void SipCall::sessionTimerFromRequest(const Message &request, Message &response)
{
    const auto value = request.header(u"Session-Expires");
    const auto se = value ? parseSessionExpires(*value) : std::nullopt;
    if (!se) {
        _sessionInterval = 0;
        armSessionTimer();
        return;
    }
    const bool uacSupports = request.listHas(u"Supported", u"timer") || request.listHas(u"Require", u"timer");
    // A UAC that does not know the timer cannot refresh (RFC 4028 9), nor
    // take a 422: a short interval it asked for is raised to our minimum.
    QString refresher = se->refresher;
    if (!uacSupports)
        refresher = QStringLiteral("uas");
    else if (refresher.isEmpty())
        refresher = QStringLiteral("uac");
    _sessionInterval = std::max(se->seconds, minSessionInterval());
    _weRefresh = refresher == QLatin1String("uas");
    response.addHeader(QStringLiteral("Session-Expires"),
                       QStringLiteral("%1;refresher=%2").arg(_sessionInterval).arg(refresher));
    if (uacSupports)
        response.addHeader(QStringLiteral("Require"), QStringLiteral("timer"));
    armSessionTimer();
}

void SipCall::sessionTimerFromResponse(const Message &response)
{
    const auto value = response.header(u"Session-Expires");
    const auto se = value ? parseSessionExpires(*value) : std::nullopt;
    if (!se) {
        _sessionInterval = 0;
        armSessionTimer();
        return;
    }
    // A peer that set an interval below our minimum gets the minimum.
    _sessionInterval = std::max(se->seconds, minSessionInterval());
    // We sent the request: "uac" is us, and so is a missing refresher.
    _weRefresh = se->refresher != QLatin1String("uas");
    armSessionTimer();
}

void SipCall::armSessionTimer()
{
    if (!_sessionTimer) {
        _sessionTimer = new QTimer(&_context);
        _sessionTimer->setSingleShot(true);
        _expiryTimer = new QTimer(&_context);
        _expiryTimer->setSingleShot(true);
        const std::weak_ptr<SipCall> weak = weak_from_this();
        QObject::connect(_sessionTimer, &QTimer::timeout, _sessionTimer, [weak] {
            const auto self = weak.lock();
            if (!self || self->_phase == Phase::ended)
                return;
            CallManager::Scope scope(self->_manager, true);
            self->_refreshDue = true;
            self->pumpReinvite();
        });
        QObject::connect(_expiryTimer, &QTimer::timeout, _expiryTimer, [weak] {
            const auto self = weak.lock();
            if (!self || self->_phase == Phase::ended)
                return;
            CallManager::Scope scope(self->_manager, true);
            self->log(QStringLiteral("sip: call %1: the session expired").arg(self->_callId));
            self->terminate(Originator::system, QStringLiteral("Session expired"));
        });
    }
    _sessionTimer->stop();
    _expiryTimer->stop();
    _refreshRetries = 0;
    if (_sessionInterval <= 0 || _phase == Phase::ended)
        return;
    // The refresher refreshes halfway, never sooner than half our minimum.
    // Either side gives up a little before the end (RFC 4028 10): the
    // refresher too, when none of its refreshes went through, so that no
    // call looks alive past the time the peer may drop it.
    const int interval = std::max(_sessionInterval, minSessionInterval());
    const auto startMs = [](QTimer *timer, qint64 ms) {
        timer->start(static_cast<int>(std::min<qint64>(ms, 0x7fffffff)));
    };
    if (_weRefresh)
        startMs(_sessionTimer, qint64(interval) * 500);
    startMs(_expiryTimer, (qint64(interval) - std::min(32, interval / 3)) * 1000);
}

QList<Header> SipCall::sessionExpiresHeaders() const
{
    QList<Header> headers;
    if (_sessionInterval <= 0)
        return headers;
    headers << Header{QStringLiteral("Session-Expires"),
                      QStringLiteral("%1;refresher=%2")
                          .arg(_sessionInterval)
                          .arg(_weRefresh ? QStringLiteral("uac") : QStringLiteral("uas"))};
    // RFC 4028 7.4: a request after a 422 says the Min-SE it was told.
    if (_peerMinSe > 0)
        headers << Header{QStringLiteral("Min-SE"), QString::number(_peerMinSe)};
    return headers;
}

std::chrono::milliseconds SipCall::glareWait() const
{
    // The owner of the Call-ID (the side that sent the INVITE) waits longer.
    const bool owner = _direction == Direction::outgoing;
    const int waitMs =
        owner ? QRandomGenerator::global()->bounded(2100, 4001) : QRandomGenerator::global()->bounded(0, 2001);
    const std::chrono::milliseconds cap = _manager ? _manager->t1() * 8 : std::chrono::milliseconds(4000);
    return std::min<std::chrono::milliseconds>(std::chrono::milliseconds(waitMs), cap);
}

void SipCall::refreshRefused(const Message &r)
{
    log(QStringLiteral("sip: call %1: session refresh refused: %2 %3").arg(_callId).arg(r.status).arg(r.reason));
    if (_phase != Phase::confirmed || !_expiryTimer || !_expiryTimer->isActive())
        return;
    // A peer that refuses every attempt is not asked forever: the session
    // then ends at its expiry.
    constexpr int maxRetries = 4;
    if (_refreshRetries >= maxRetries) {
        log(QStringLiteral("sip: call %1: no refresh went through: the call ends before the session expires")
                .arg(_callId));
        return;
    }
    if (r.status == 422) {
        // RFC 4028 7.3: the same refresh again, with the interval the peer
        // takes at least.
        bool ok = false;
        const int minSe = r.header(u"Min-SE").value_or(QString()).section(QLatin1Char(';'), 0, 0).trimmed().toInt(&ok);
        if (ok && minSe > _sessionInterval && minSe <= 86400) {
            ++_refreshRetries;
            _peerMinSe = minSe;
            _sessionInterval = minSe;
            retryRefreshAfter(std::chrono::milliseconds(0));
            return;
        }
    } else if (r.status == 491) {
        ++_refreshRetries;
        retryRefreshAfter(glareWait());
        return;
    } else if (r.status >= 500 && r.status < 600) {
        const auto asked = r.retryAfter();
        if (asked && std::chrono::milliseconds(*asked) < _expiryTimer->remainingTimeAsDuration()) {
            ++_refreshRetries;
            retryRefreshAfter(*asked);
            return;
        }
    }
    log(QStringLiteral("sip: call %1: the refresh is not sent again: the call ends before the session expires")
            .arg(_callId));
}

void SipCall::retryRefreshAfter(std::chrono::milliseconds wait)
{
    const std::weak_ptr<SipCall> weak = weak_from_this();
    QTimer::singleShot(wait, &_context, [weak] {
        const auto self = weak.lock();
        if (!self || self->_phase != Phase::confirmed || !self->_manager)
            return;
        CallManager::Scope scope(self->_manager, true);
        self->_refreshDue = true;
        self->pumpReinvite();
    });
}

} // namespace platform::sip
