/*
 * Builds the state of a dialog from the INVITE exchange and then uses it to shape and check later
 * requests. The two factories fill the same fields from opposite ends, so the remaining code needs
 * no notion of which side began the call. From there makeRequest reads the route set, target and
 * tags and advances the local number, while acceptRemoteCSeq and refreshTarget update the state
 * from what the peer sends. The two directions count separately and must not be mixed.
 */
#include "platform/sip/dialog.h"

namespace platform::sip {

namespace {

// Works on its own copy, so the message's header keeps its tag. Tags live in localTag and
// remoteTag only, and makeRequest puts them back.
NameAddr withoutTag(NameAddr na)
{
    na.params.remove(u"tag");
    return na;
}

std::optional<Uri> elementUri(const QString &element)
{
    grammar::Cursor c(element);
    auto na = parseNameAddr(c);
    if (!na)
        return std::nullopt;
    return na->uri;
}

} // namespace

QStringList Dialog::recordRoute(const Message &message)
{
    QStringList out;
    for (const QString &line : message.headerValues(u"Record-Route")) {
        for (QStringView element : splitList(line)) {
            if (!element.isEmpty())
                out << element.toString();
        }
    }
    return out;
}

Dialog Dialog::asUac(const Message &request, const Message &response)
{
    Dialog d;
    d.callId = request.callId;
    d.localTag = request.from.tag();
    d.remoteTag = response.to.tag();
    d.localUri = withoutTag(request.from);
    d.remoteUri = withoutTag(response.to);
    d.localSeq = request.cseq.number;
    // Proxies put themselves on top, so the response lists the one nearest the callee first. The
    // caller must visit its own nearest proxy first, hence the reversal: p2, p1 becomes p1, p2.
    QStringList routes = recordRoute(response);
    std::reverse(routes.begin(), routes.end());
    d.routeSet = routes;
    const bool sipContact = !response.contacts.isEmpty() && response.contacts.first().uri.isSip();
    // Without a SIP Contact, requests keep going to the URI the INVITE was sent to.
    d.remoteTarget = sipContact ? response.contacts.first().uri : request.requestUri;
    d.early = response.status < 200;
    return d;
}

Dialog Dialog::asUas(const Message &request, const QString &localTag)
{
    Dialog d;
    d.callId = request.callId;
    d.localTag = localTag;
    d.remoteTag = request.from.tag();
    d.localUri = withoutTag(request.to);
    d.remoteUri = withoutTag(request.from);
    d.remoteSeq = request.cseq.number;
    // Our own numbering starts apart from the peer's (RFC 3261 12.2.1.1).
    d.localSeq = 0;
    d.routeSet = recordRoute(request);
    d.remoteTarget = request.contacts.isEmpty() ? request.from.uri : request.contacts.first().uri;
    d.early = true;
    return d;
}

Message Dialog::makeRequest(const QString &method, std::optional<quint32> cseq)
{
    quint32 number = 0;
    if (cseq) {
        number = *cseq;
    } else {
        // The increment comes before use: after asUas the first request carries 1, and after an
        // INVITE numbered 7 the next carries 8. A number given by the caller leaves localSeq
        // untouched.
        number = ++localSeq;
    }
    QStringList routes = routeSet;
    Uri target = remoteTarget;
    // A first route without "lr" is a strict router (RFC 3261 12.2.1.1): it
    // becomes the Request-URI and the remote target goes last in Route.
    if (!routes.isEmpty()) {
        // With routes <sip:p1>, <sip:p2;lr> and target sip:bob@host, the request goes to sip:p1
        // with Route p2, then <sip:bob@host>. An element that does not parse is left in place and
        // handled as a loose route. Only the local copies change, so the stored route set serves
        // the next request intact.
        const auto first = elementUri(routes.first());
        if (first && !first->hasParam(u"lr")) {
            target = *first;
            routes.removeFirst();
            routes << QLatin1Char('<') + remoteTarget.toString() + QLatin1Char('>');
        }
    }
    Message m = Message::request(method, target);
    m.from = localUri;
    m.from.params.set(QStringLiteral("tag"), localTag);
    m.to = remoteUri;
    if (!remoteTag.isEmpty())
        m.to.params.set(QStringLiteral("tag"), remoteTag);
    m.callId = callId;
    m.cseq = {number, method};
    for (const QString &route : routes)
        m.addHeader(QStringLiteral("Route"), route);
    return m;
}

bool Dialog::acceptRemoteCSeq(const Message &request)
{
    // These two repeat the number of the INVITE they belong to, which may be lower than the latest
    // one seen, so they are neither checked nor recorded.
    if (request.method == QLatin1String("ACK") || request.method == QLatin1String("CANCEL"))
        return true;
    // An equal number passes: after 7, another 7 is accepted and 6 is refused. A refused request
    // leaves remoteSeq as it was.
    if (remoteSeq && request.cseq.number < *remoteSeq)
        return false;
    remoteSeq = request.cseq.number;
    return true;
}

void Dialog::refreshTarget(const Message &message)
{
    if (!message.contacts.isEmpty() && message.contacts.first().uri.isSip())
        remoteTarget = message.contacts.first().uri;
}

std::optional<std::pair<int, QString>> Dialog::contactFault(const Message &request)
{
    if (request.contactStar)
        return std::pair{400, QStringLiteral("Bad Contact")};
    if (request.contacts.isEmpty())
        return std::pair{400, QStringLiteral("Missing Contact")};
    if (request.contacts.size() > 1)
        return std::pair{400, QStringLiteral("More Than One Contact")};
    if (!request.contacts.first().uri.isSip())
        return std::pair{416, QStringLiteral("Unsupported URI Scheme")};
    return std::nullopt;
}

bool Dialog::matchesRequest(const Message &request) const
{
    return request.callId == callId && request.to.tag() == localTag && request.from.tag() == remoteTag;
}

} // namespace platform::sip
