/*
 * Drives a real CallManager and TransactionLayer from both ends in one process. What the layer
 * sends is parsed back into a list, and what the peer says is pushed into the layer, whose
 * callbacks hand it to the manager; call events come back through a hook into a second list. Test
 * queries read these two lists. An answer is built from the newest matching request already sent,
 * so that request has to go out first. Two helpers run the opening exchange, one for each
 * direction, and return the call with its dialog set up.
 */
#pragma once

// The far end of a call, played by a test over a transaction layer of its
// own: it sees every message the agent sends and feeds it what a peer
// would. No WebSocket, no real media: the fake endpoint's descriptions.
#include "platform/sip/call_manager.h"
#include "platform/sip/dialog.h"
#include "platform/sip/fake_user_agent.h"
#include "platform/sip/sip_call.h"
#include "platform/sip/transaction.h"
#include "tests/sipua/sip_wire.h"

#include <QTest>

namespace sipcallpeer {

using namespace platform::sip;
using namespace std::chrono_literals;

// Goes to both the layer and the identity, so timers counted in T1 shrink together: 64*T1 is 640
// ms here, against 32 s with the usual 500 ms.
inline constexpr auto t1 = 10ms;

// Tests make variants by replacing "o=peer 1 1" and "a=sendrecv" in this text, so both have to
// stay in it exactly as written.
inline const QString peerSdp = QStringLiteral("v=0\r\no=peer 1 1 IN IP4 192.0.2.9\r\ns=-\r\nt=0 0\r\n"
                                              "m=audio 4000 RTP/AVP 0\r\nc=IN IP4 192.0.2.9\r\na=sendrecv\r\n");

// The far end: it sees what the agent sends and feeds it what a peer would.
struct Peer {
    // Holds requests and responses, resent copies included, in the order they went out. It stands
    // before layer so that it outlives the lambda that appends to it.
    QList<Message> sent;
    TransactionLayer layer{[this](const QByteArray &b) {
                               auto r = parseMessage(b);
                               // A message our own parser rejects is left out of the list, so a
                               // test notices it as one that did not come.
                               if (r.message)
                                   sent << *r.message;
                               // The layer is told that the send worked even then, so no test here
                               // goes through a transport failure.
                               return true;
                           },
                           t1};
    std::shared_ptr<FakeMediaEndpoint> media = std::make_shared<FakeMediaEndpoint>();
    std::unique_ptr<CallManager> calls;
    // Holds the CallPtr too, so a call that has ended can still be asked about.
    QList<std::pair<CallPtr, CallStateEvent>> events;
    // The number of the peer's INVITE. inDialog raises it before use, so the first request after
    // the INVITE gets 2; a number passed in by the caller leaves it unchanged.
    int peerCSeq = 1;

    explicit Peer(DtmfMode dtmf = DtmfMode::rfc2833, std::chrono::seconds minSessionExpires = 90s,
                  bool takeTransfers = false)
    {
        CallIdentity id;
        id.aor = *Uri::parse(u"sip:1001@pbx.example");
        id.displayName = QStringLiteral("Me");
        id.contact = QStringLiteral("<sip:me@x.invalid;transport=ws>");
        id.viaHost = QStringLiteral("x.invalid");
        id.viaTransport = QStringLiteral("WSS");
        id.authUser = QStringLiteral("1001");
        id.password = QStringLiteral("pw-secret");
        id.dtmfMode = dtmf;
        id.t1 = t1;
        id.minSessionExpires = minSessionExpires;
        id.takeTransfers = takeTransfers;
        // The manager gets a plain pointer to the layer. As calls is declared after layer, it is
        // destroyed first.
        calls = std::make_unique<CallManager>(&layer, id, media);
        // This hook and the layer callbacks below capture this, so a Peer has to stay at one
        // address.
        calls->hooks.event = [this](const CallPtr &c, const CallStateEvent &e) { events.append({c, e}); };
        // What the manager turns down gets a final 405 here, so that its server transaction does
        // not stay open.
        layer.onRequest = [this](ServerTransaction *t) {
            if (!calls->takeRequest(t))
                t->respond(t->makeResponse(405, QStringLiteral("Method Not Allowed")));
        };
        layer.onAck = [this](const Message &ack) { calls->takeAck(ack); };
        layer.onStrayResponse = [this](const Message &r) { calls->takeStrayResponse(r); };
    }

    // Takes plain or CRLF line ends. A failed QVERIFY2 leaves this function but not the calling
    // test, which runs on.
    void feed(const QString &text)
    {
        auto r = parseMessage(wire(text).toUtf8());
        QVERIFY2(r.message, qPrintable(r.error));
        layer.receive(*r.message);
    }

    // A request from the peer in a call it started (or that we started,
    // when dialog is ours): headers from the dialog as the peer sees it.
    QString inviteText(const QString &callId = QStringLiteral("c1@peer"),
                       const QString &branch = QStringLiteral("z9hG4bKpeer1"), const QString &extra = {}) const
    {
        // Each arg call fills the lowest place markers left, so 1 to 4 are used up and the "%41"
        // in Record-Route stays as text. One more arg call would overwrite it. The escape shows
        // whether the agent copies the header unchanged or rewrites it as "A".
        return QStringLiteral("INVITE sip:me@x.invalid;transport=ws SIP/2.0\n"
                              "Via: SIP/2.0/WSS proxy.example;branch=%1\n"
                              "Record-Route: <sip:proxy.example;lr;x=%41b>\n"
                              "From: \"Peer\" <sip:2001@pbx.example>;tag=pt1\n"
                              "To: <sip:1001@pbx.example>\n"
                              "Call-ID: %2\n"
                              "CSeq: 1 INVITE\n"
                              "Contact: <sip:2001@peer.example>\n"
                              "%3"
                              "Content-Type: application/sdp\n"
                              "Content-Length: %4\n\n")
                   .arg(branch, callId, extra)
                   .arg(wire(peerSdp).size()) +
               peerSdp;
    }

    // A request from the peer inside the dialog of call.
    QString inDialog(const CallPtr &call, const QString &method, const QString &extra = {}, const QString &body = {},
                     std::optional<int> cseq = std::nullopt)
    {
        // The call has to be a SipCall that already has a dialog. The dialog is seen from the
        // agent's side, so its remote URI and tag go into From and its local ones into To.
        const Dialog &d = *dynamic_cast<SipCall *>(call.get())->dialog();
        // An ACK has to repeat the number of its INVITE, so callers pass that number in.
        const int n = cseq ? *cseq : ++peerCSeq;
        // The branch is made of method and number, such as z9hG4bKINFO5. The same pair sent twice
        // is therefore one transaction, and an ACK gets another branch than its INVITE.
        return QStringLiteral("%1 sip:me@x.invalid;transport=ws SIP/2.0\n"
                              "Via: SIP/2.0/WSS proxy.example;branch=z9hG4bK%1%2\n"
                              "From: <%3>;tag=%4\n"
                              "To: <%5>;tag=%6\n"
                              "Call-ID: %7\n"
                              "CSeq: %2 %1\n"
                              "Contact: <sip:2001@peer.example>\n"
                              "%8"
                              "Content-Length: %9\n\n")
                   .arg(method)
                   .arg(n)
                   .arg(d.remoteUri.uri.toString(), d.remoteTag, d.localUri.uri.toString(), d.localTag, d.callId, extra)
                   .arg(wire(body).toUtf8().size()) +
               body;
    }

    // The peer answers the last request of that method the agent sent.
    void answer(const QString &method, int status, const QString &reason, const QList<Header> &headers = {},
                const QString &body = {}, const QString &toTag = QStringLiteral("pt9"))
    {
        const Message req = lastRequest(method);
        Message r = Message::response(status, reason);
        // The copied Via carries the branch by which the layer finds the client transaction.
        r.vias = req.vias;
        r.from = req.from;
        r.to = req.to;
        // A 100 makes no dialog and gets no tag. A request inside a dialog already has one, which
        // stays.
        if (r.to.tag().isEmpty() && status > 100)
            r.to.params.set(QStringLiteral("tag"), toTag);
        r.callId = req.callId;
        r.cseq = req.cseq;
        // Gives the agent the target for its later requests in the dialog.
        if (status < 300 && status > 100)
            r.contacts << *parseSingleNameAddr(u"<sip:2001@peer.example>");
        for (const Header &h : headers)
            r.addHeader(h.name, h.value);
        if (!body.isEmpty()) {
            r.contentType = QStringLiteral("application/sdp");
            r.body = body.toUtf8();
        }
        // Goes in as a finished Message, past the parser and past wire(), so the body keeps its
        // line ends.
        layer.receive(r);
    }

    // With no match the result is an empty Message; tests read its empty method as "nothing was
    // sent".
    [[nodiscard]] Message lastRequest(const QString &method) const
    {
        for (auto it = sent.crbegin(); it != sent.crend(); ++it) {
            if (it->isRequest() && it->method == method)
                return *it;
        }
        return {};
    }
    [[nodiscard]] QList<Message> requests(const QString &method) const
    {
        QList<Message> out;
        for (const Message &m : sent) {
            if (m.isRequest() && m.method == method)
                out << m;
        }
        return out;
    }
    // A response has no method of its own, so its CSeq tells what it answers. Resent copies count.
    [[nodiscard]] QList<Message> responses(int status, const QString &method = QStringLiteral("INVITE")) const
    {
        QList<Message> out;
        for (const Message &m : sent) {
            if (m.isResponse() && m.status == status && m.cseq.method == method)
                out << m;
        }
        return out;
    }
    [[nodiscard]] QStringList states() const
    {
        QStringList out;
        for (const auto &[c, e] : events)
            out << stateName(e.state) + QLatin1Char(' ') + originatorName(e.originator);
        return out;
    }
    [[nodiscard]] CallStateEvent lastEvent() const
    {
        return events.isEmpty() ? CallStateEvent{} : events.last().second;
    }
    [[nodiscard]] CallPtr firstCall() const { return events.isEmpty() ? nullptr : events.first().first; }

    // An incoming call answered and confirmed.
    CallPtr establishedIncoming(const QString &extra = {})
    {
        feed(inviteText(QStringLiteral("c1@peer"), QStringLiteral("z9hG4bKpeer1"), extra));
        const CallPtr call = firstCall();
        if (!call)
            return nullptr;
        call->answer(true, nullptr);
        // The ACK carries 1 like the INVITE, and no body, since the offer came in the INVITE and
        // the answer in the 200.
        feed(inDialog(call, QStringLiteral("ACK"), {}, {}, 1));
        return call;
    }

    // An outgoing call confirmed by the peer's 200.
    CallPtr establishedOutgoing()
    {
        // The INVITE has to be in the sent list when placeCall returns, because answer reads it at
        // once.
        const CallPtr call = calls->placeCall(*Uri::parse(u"sip:2001@pbx.example"), true, nullptr);
        answer(QStringLiteral("INVITE"), 200, QStringLiteral("OK"), {}, peerSdp);
        return call;
    }
};

} // namespace sipcallpeer
