// A transfer the peer asks of us (RFC 3515), for an agent that takes them:
// the REFER is accepted, its implicit subscription told "100 Trying", and
// the outcome the app reports goes out as the final NOTIFY.
#include "platform/sip/sip_call.h"

#include "platform/sip/call_manager.h"
#include "platform/sip/transaction.h"
#include "platform/sip/uri.h"

namespace platform::sip {

namespace {

// The NOTIFY body: a message/sipfrag status line (RFC 3420).
QByteArray fragment(int status, const QString &reason)
{
    return QStringLiteral("SIP/2.0 %1 %2\r\n").arg(status).arg(reason).toUtf8();
}

} // namespace

void SipCall::takeRefer(ServerTransaction *t)
{
    const Message &req = t->request();
    if (_phase != Phase::confirmed) {
        answerSimple(t, 491, QStringLiteral("Request Pending"));
        return;
    }
    if (_transferAsked) {
        answerSimple(t, 491, QStringLiteral("Request Pending"));
        return;
    }
    // One plain SIP address: a target that carries headers (Replaces) is a
    // kind of transfer this agent does not make.
    QString target = req.header(u"Refer-To").value_or(QString()).trimmed();
    if (target.startsWith(QLatin1Char('<')) && target.contains(QLatin1Char('>')))
        target = target.mid(1, target.indexOf(QLatin1Char('>')) - 1);
    const std::optional<Uri> uri = Uri::parse(target);
    if (!uri || target.contains(QLatin1Char('?'))) {
        answerSimple(t, 400, QStringLiteral("Bad Refer-To"));
        return;
    }
    answerSimple(t, 202, QStringLiteral("Accepted"));
    _transferAsked = true;
    _transferCSeq = req.cseq.number;
    notifyTransfer(100, QStringLiteral("Trying"));
    CallStateEvent e;
    e.state = CallState::REFER;
    e.originator = Originator::remote;
    e.statusCode = 202;
    e.referTo = uri->toString();
    e.cause = QStringLiteral("Transfer asked");
    if (_manager)
        _manager->report(shared_from_this(), e);
}

void SipCall::notifyTransfer(int status, const QString &reason)
{
    if (!_transferAsked || _phase != Phase::confirmed)
        throw CallError("no transfer was asked of this call");
    const bool final = status >= 200;
    if (final)
        _transferAsked = false;
    const QList<Header> headers{
        {QStringLiteral("Event"), QStringLiteral("refer;id=%1").arg(_transferCSeq)},
        {QStringLiteral("Subscription-State"),
         final ? QStringLiteral("terminated;reason=noresource") : QStringLiteral("active;expires=60")}};
    sendInDialog(QStringLiteral("NOTIFY"), headers, QStringLiteral("message/sipfrag;version=2.0"),
                 fragment(status, reason), [](const Message &) {});
}

} // namespace platform::sip
