// Calls against a peer played by the test: the transactions, dialogs and
// timers of calls where a real peer cannot show them (retransmissions, lost
// ACKs, races between CANCEL and 2xx, challenges, glare, session timers,
// refused requests), plus the small readers they rely on.
#include "platform/sip/call_manager.h"
#include "platform/sip/dialog.h"
#include "platform/sip/fake_user_agent.h"
#include "platform/sip/sdp_info.h"
#include "platform/sip/sip_call.h"
#include "platform/sip/transaction.h"
#include "tests/sipua/sip_call_peer.h"
#include "tests/sipua/sip_wire.h"
#include "tests/support/core_test_main.h"
#include "tests/support/task_wait.h"

#include <QElapsedTimer>

using namespace platform::sip;
using namespace std::chrono_literals;

using namespace sipcallpeer;

namespace {

// The peer answers our last INVITE with a redirect to these contacts.
void redirect(Peer &peer, const QStringList &contacts, int status = 302,
              const QString &reason = QStringLiteral("Moved Temporarily"))
{
    // Takes the headers that tie the response to our transaction from the INVITE. The last INVITE
    // is used, so calling this repeatedly walks along a chain of redirects.
    const Message req = peer.lastRequest(QStringLiteral("INVITE"));
    Message r = Message::response(status, reason);
    r.vias = req.vias;
    r.from = req.from;
    r.to = req.to;
    r.to.params.set(QStringLiteral("tag"), QStringLiteral("rd1"));
    r.callId = req.callId;
    r.cseq = req.cseq;
    for (const QString &c : contacts) {
        // Parsed one by one, so parameters after the brackets, such as q, stay with their contact.
        const auto contact = parseSingleNameAddr(c);
        QVERIFY2(contact, qPrintable(c));
        r.contacts << *contact;
    }
    // The layer handles the response within this call, so a follow-up INVITE is already recorded
    // when the function returns.
    peer.layer.receive(r);
}

} // namespace

// Each test builds its own Peer, so no call or timer is shared between them. Most steps take
// effect within the call that causes them; the waiting macros are there for timers.
class TestSipCalls final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // ------------------------------------------------------ UAS transactions

    void okIsResentUntilTheAckAndRouteIsEchoed()
    {
        Peer peer;
        // The INVITE is handled within feed: the 100, the 180 and the first events are there when
        // it returns.
        peer.feed(peer.inviteText());
        const CallPtr call = peer.firstCall();
        QVERIFY(call);
        QCOMPARE(peer.responses(100).size(), 1);
        QCOMPARE(peer.responses(180).size(), 1);
        // A response that makes the dialog echoes Record-Route as it came.
        QCOMPARE(peer.responses(180)[0].headerValues(u"Record-Route"),
                 QStringList{QStringLiteral("<sip:proxy.example;lr;x=%41b>")});

        call->answer(true, nullptr);
        QCOMPARE(peer.responses(200).size(), 1);
        // The first 200 goes out at once, the copies after 10 ms and then after another 20, so
        // three are there after about 30 ms. The limit of 3 s is slack.
        QTRY_VERIFY_WITH_TIMEOUT(peer.responses(200).size() >= 3, 3000);
        const int resent = static_cast<int>(peer.responses(200).size());

        peer.feed(peer.inDialog(call, QStringLiteral("ACK"), {}, {}, 1));
        // Copies are at most 80 ms apart (8*T1), so in 200 ms of quiet at least one more would
        // have come if the ACK had not stopped them.
        testsupport::expectQuietFor(t1 * 20);
        QCOMPARE(peer.responses(200).size(), resent);
        QCOMPARE(peer.states(), (QStringList{QStringLiteral("CALL_INITIATION remote"), QStringLiteral("PROGRESS local"),
                                             QStringLiteral("ACCEPTED local"), QStringLiteral("CONFIRMED remote")}));

        call->hangup();
        const Message bye = peer.lastRequest(QStringLiteral("BYE"));
        // The BYE goes to the Contact of the INVITE, not to the address in From. The proxy stays
        // on the way through Route, which is the recorded route with its escape unchanged.
        QCOMPARE(bye.requestUri.toString(), QStringLiteral("sip:2001@peer.example"));
        QCOMPARE(bye.headerValues(u"Route"), QStringList{QStringLiteral("<sip:proxy.example;lr;x=%41b>")});
        QCOMPARE(bye.to.tag(), QStringLiteral("pt1"));
        // Each side numbers its own requests, so the agent's first one is 1 although the peer's
        // INVITE had 1 as well.
        QCOMPARE(bye.cseq.number, 1u);
    }

    void okWithoutAnAckEndsTheCall()
    {
        Peer peer;
        peer.feed(peer.inviteText());
        const CallPtr call = peer.firstCall();
        call->answer(true, nullptr);
        // No ACK is fed, so the agent gives up after 64*T1, which is 640 ms here.
        QTRY_VERIFY_WITH_TIMEOUT(call->isEnded(), 5000);
        const CallStateEvent ended = peer.lastEvent();
        QCOMPARE(ended.state, CallState::ENDED);
        QCOMPARE(ended.originator, Originator::system);
        QCOMPARE(ended.statusCode, 408);
        // The peer may have taken the 200 and believe the call is up, so it still gets a BYE.
        QCOMPARE(peer.requests(QStringLiteral("BYE")).size(), 1);
        // By the timers the 200 goes out at 0, 10, 30, 70 and 150 ms and then every 80 ms up to
        // 630, eleven times in all. Late timers make it fewer, hence the wide range.
        const int resent = static_cast<int>(peer.responses(200).size());
        // T1, doubling, at most T2 (8*T1), for 64*T1: about ten.
        QVERIFY2(resent >= 7 && resent <= 12, qPrintable(QString::number(resent)));
        testsupport::expectQuietFor(t1 * 10);
        QCOMPARE(peer.responses(200).size(), resent);
    }

    void hangupWhileTheOkAwaitsItsAckByesAfterTheAck()
    {
        Peer peer;
        peer.feed(peer.inviteText());
        const CallPtr call = peer.firstCall();
        call->answer(true, nullptr);
        // For the user the call is over at once. Towards the peer the BYE has to wait, because a
        // callee may not send one before the ACK has come or the wait for it has run out.
        call->hangup();
        QCOMPARE(peer.lastEvent().state, CallState::ENDED);
        QVERIFY(peer.requests(QStringLiteral("BYE")).isEmpty()); // not before the ACK
        // The late ACK just releases the BYE. The call has ended already, so it is not reported as
        // confirmed and not as ended a second time.
        peer.feed(peer.inDialog(call, QStringLiteral("ACK"), {}, {}, 1));
        QCOMPARE(peer.requests(QStringLiteral("BYE")).size(), 1);
        QCOMPARE(peer.states().count(QStringLiteral("ENDED local")), 1);
        QVERIFY(!peer.states().contains(QStringLiteral("CONFIRMED remote")));
    }

    void sameInviteAgainIsNotANewCall()
    {
        Peer peer;
        peer.feed(peer.inviteText());
        const CallPtr call = peer.firstCall();
        // The 200 ends the INVITE's server transaction, so the copies below have to be recognised
        // by other means.
        call->answer(true, nullptr);
        // After its transaction ended: the same branch is a retransmission,
        // another branch a copy that came another way.
        peer.feed(peer.inviteText());
        peer.feed(peer.inviteText(QStringLiteral("c1@peer"), QStringLiteral("z9hG4bKother")));
        // The one 482 is for the copy with the other branch. Call-ID, From tag and CSeq are those
        // of the first INVITE, which marks it as the same request come by two ways.
        QCOMPARE(peer.responses(482).size(), 1);
        QCOMPARE(peer.calls->calls().size(), 1);
    }

    void refusedRequests_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("status"); // 0: refused by the parser, nothing answered
        // This Peer just supplies texts for the rows; each row is run against a new one.
        const Peer p;
        QTest::newRow("Call-ID with a blank") << p.inviteText(QStringLiteral("c1 @peer")) << 0;
        QTest::newRow("Call-ID with two @") << p.inviteText(QStringLiteral("c1@peer@x")) << 0;
        QTest::newRow("Call-ID with a semicolon") << p.inviteText(QStringLiteral("c1;x@peer")) << 0;
        QString badTag = p.inviteText();
        badTag.replace(QStringLiteral(";tag=pt1"), QStringLiteral(";tag=p<t1"));
        QTest::newRow("From tag with <") << badTag << 0;
        QString quotedTag = p.inviteText();
        quotedTag.replace(QStringLiteral(";tag=pt1"), QStringLiteral(";tag=\"pt1\""));
        QTest::newRow("From tag quoted") << quotedTag << 0;
        QString text = p.inviteText();
        // The body is still a session description, but its declared type is what counts.
        text.replace(QStringLiteral("Content-Type: application/sdp"), QStringLiteral("Content-Type: text/plain"));
        QTest::newRow("not a session description") << text << 415;
        QString garbage = p.inviteText();
        // The type is right and the content is not, so the refusal is 488 instead of 415.
        garbage.replace(QStringLiteral("v=0"), QStringLiteral("x=0"));
        QTest::newRow("a description without v=") << garbage << 488;
    }

    void refusedRequests()
    {
        QFETCH(QString, text);
        QFETCH(int, status);
        Peer peer;
        // Parsed here and not through feed, which would count a message that cannot be read as a
        // failure of the test.
        auto parsed = parseMessage(wire(text).toUtf8());
        if (status == 0) {
            QVERIFY(!parsed.message);
            QCOMPARE(parsed.status, 400);
            return;
        }
        QVERIFY(parsed.message);
        peer.layer.receive(*parsed.message);
        QCOMPARE(peer.responses(status).size(), 1);
        // A refused INVITE leaves no trace: the application is told nothing and the manager keeps
        // no call.
        QVERIFY(peer.events.isEmpty());
        QVERIFY(peer.calls->calls().isEmpty());
    }

    void requestsOutsideTheDialogOrOutOfOrder()
    {
        Peer peer;
        const CallPtr call = peer.establishedIncoming();
        QVERIFY(call && call->isEstablished());
        QString stranger = peer.inDialog(call, QStringLiteral("BYE"));
        // With another From tag the request fits no dialog although the Call-ID is right. It gets
        // 481, and the call does not end by this BYE.
        stranger.replace(QStringLiteral(";tag=pt1"), QStringLiteral(";tag=nobody"));
        peer.feed(stranger);
        QCOMPARE(peer.responses(481, QStringLiteral("BYE")).size(), 1);
        // The jump to 5 is fine, since numbers in a dialog just have to rise. The 4 after it comes
        // too late and gets 500.
        peer.feed(peer.inDialog(call, QStringLiteral("INFO"), {}, {}, 5));
        peer.feed(peer.inDialog(call, QStringLiteral("INFO"), {}, {}, 4));
        QCOMPARE(peer.responses(200, QStringLiteral("INFO")).size(), 1);
        QCOMPARE(peer.responses(500, QStringLiteral("INFO")).size(), 1);
        // Transfers are off unless the Peer asks for them, so a REFER in the call gets 405. It and
        // the next request have the numbers 6 and 7, or they would get the 500 of a late request
        // instead.
        peer.feed(
            peer.inDialog(call, QStringLiteral("REFER"), QStringLiteral("Refer-To: <sip:3@pbx.example>\n"), {}, 6));
        QCOMPARE(peer.responses(405, QStringLiteral("REFER")).size(), 1);
        peer.feed(peer.inDialog(call, QStringLiteral("FROBNICATE"), {}, {}, 7));
        QCOMPARE(peer.responses(501, QStringLiteral("FROBNICATE")).size(), 1);
        QVERIFY(call->isEstablished());
    }

    // An agent that takes transfers accepts the peer's REFER (202), tells
    // its subscription "100 Trying" at once and the outcome the app reports
    // last; a target that carries headers (Replaces) is refused.
    void aTransferAskedOfUsIsTakenAndTold()
    {
        Peer peer(DtmfMode::rfc2833, 90s, true);
        const CallPtr call = peer.establishedIncoming();
        QVERIFY(call && call->isEstablished());
        // The part after "?" asks for a header in the call to be made. The agent answers 400 and
        // opens no subscription, so no NOTIFY follows.
        peer.feed(peer.inDialog(call, QStringLiteral("REFER"),
                                QStringLiteral("Refer-To: <sip:3@pbx.example?Replaces=abc>\n"), {}, 6));
        QCOMPARE(peer.responses(400, QStringLiteral("REFER")).size(), 1);
        QVERIFY(peer.requests(QStringLiteral("NOTIFY")).isEmpty());

        peer.feed(
            peer.inDialog(call, QStringLiteral("REFER"), QStringLiteral("Refer-To: <sip:3@pbx.example>\n"), {}, 7));
        QCOMPARE(peer.responses(202, QStringLiteral("REFER")).size(), 1);
        QCOMPARE(peer.lastEvent().state, CallState::REFER);
        QCOMPARE(peer.lastEvent().originator, Originator::remote);
        QCOMPARE(peer.lastEvent().referTo, QStringLiteral("sip:3@pbx.example"));
        QList<Message> notifies = peer.requests(QStringLiteral("NOTIFY"));
        QCOMPARE(notifies.size(), 1);
        // The id is the CSeq number of the REFER that was accepted, 7. It tells the peer which
        // REFER a NOTIFY belongs to.
        QCOMPARE(notifies[0].header(u"Event").value_or(QString()), QStringLiteral("refer;id=7"));
        QVERIFY(notifies[0].header(u"Subscription-State").value_or(QString()).startsWith(u"active"));
        QCOMPARE(QString::fromUtf8(notifies[0].body), QStringLiteral("SIP/2.0 100 Trying\r\n"));

        // A final status ends the subscription, so this second NOTIFY says "terminated" where the
        // first said "active". The peer has not answered the first one, and the second goes out
        // all the same.
        call->notifyTransfer(200, QStringLiteral("OK"));
        notifies = peer.requests(QStringLiteral("NOTIFY"));
        QCOMPARE(notifies.size(), 2);
        QVERIFY(notifies[1].header(u"Subscription-State").value_or(QString()).startsWith(u"terminated"));
        QCOMPARE(QString::fromUtf8(notifies[1].body), QStringLiteral("SIP/2.0 200 OK\r\n"));
        // Told once: nothing is left to tell.
        QVERIFY_THROWS_EXCEPTION(CallError, call->notifyTransfer(486, QStringLiteral("Busy Here")));
        QVERIFY(call->isEstablished());
    }

    // ------------------------------------------------------ UAC transactions

    void hangupBeforeAnyAnswerCancelsOnceOneComes()
    {
        Peer peer;
        const CallPtr call = peer.calls->placeCall(*Uri::parse(u"sip:2001@pbx.example"), true, nullptr);
        const Message invite = peer.lastRequest(QStringLiteral("INVITE"));
        QVERIFY(invite.isRequest());
        // The application sees the failure at once, while the INVITE is still open at the peer.
        call->hangup();
        QCOMPARE(peer.lastEvent().state, CallState::FAILED);
        QVERIFY(peer.requests(QStringLiteral("CANCEL")).isEmpty()); // RFC 3261 9.1: not before a provisional

        // The first provisional answer shows that the peer has the INVITE, and the CANCEL held
        // back until now goes out.
        peer.answer(QStringLiteral("INVITE"), 180, QStringLiteral("Ringing"));
        const Message cancel = peer.lastRequest(QStringLiteral("CANCEL"));
        QVERIFY(cancel.isRequest());
        // The peer finds the INVITE to cancel by the branch. Request-URI and CSeq number have to
        // be those of the INVITE as well; just the method in CSeq differs.
        QCOMPARE(cancel.vias.value(0).branch(), invite.vias.value(0).branch());
        QCOMPARE(cancel.cseq.toString(), QStringLiteral("1 CANCEL"));
        QCOMPARE(cancel.requestUri.toString(), invite.requestUri.toString());

        // The cancelled INVITE still ends with a final answer of its own. The ACK of an error
        // repeats the INVITE's branch and takes the To tag from the response.
        peer.answer(QStringLiteral("INVITE"), 487, QStringLiteral("Request Terminated"));
        const Message ack = peer.lastRequest(QStringLiteral("ACK"));
        QCOMPARE(ack.vias.value(0).branch(), invite.vias.value(0).branch());
        QCOMPARE(ack.to.tag(), QStringLiteral("pt9"));
        // Neither the 180 nor the 487 adds an event, since the call had already ended for the
        // application.
        QCOMPARE(peer.states(), (QStringList{QStringLiteral("CALL_INITIATION local"),
                                             QStringLiteral("CONNECTING local"), QStringLiteral("FAILED local")}));
    }

    void aCancelThatMeetsSilenceFreesTheInvite()
    {
        Peer peer;
        const CallPtr call = peer.calls->placeCall(*Uri::parse(u"sip:2001@pbx.example"), true, nullptr);
        peer.answer(QStringLiteral("INVITE"), 180, QStringLiteral("Ringing"));
        call->hangup();
        QCOMPARE(peer.layer.clientCount(), 2); // the INVITE and its CANCEL
        // Neither request gets a final answer. Both transactions have to end by their timers, or a
        // silent peer would leave them behind for good.
        QTRY_COMPARE_WITH_TIMEOUT(peer.layer.clientCount(), 0, 5000);
        QCOMPARE(peer.states().count(QStringLiteral("FAILED local")), 1);
    }

    void anOkThatCrossesTheCancelIsAckedAndEnded()
    {
        Peer peer;
        const CallPtr call = peer.calls->placeCall(*Uri::parse(u"sip:2001@pbx.example"), true, nullptr);
        peer.answer(QStringLiteral("INVITE"), 180, QStringLiteral("Ringing"));
        call->hangup();
        QCOMPARE(peer.requests(QStringLiteral("CANCEL")).size(), 1);
        // The peer picked up before it saw the CANCEL. Its 200 set up a call nobody wants any
        // more, so it has to be acknowledged and then ended with a BYE.
        peer.answer(QStringLiteral("INVITE"), 200, QStringLiteral("OK"), {}, peerSdp);
        QCOMPARE(peer.requests(QStringLiteral("ACK")).size(), 1);
        QCOMPARE(peer.requests(QStringLiteral("BYE")).size(), 1);
        QCOMPARE(peer.states().last(), QStringLiteral("FAILED local"));
        // The call was reported as failed at the hang-up; the late 200 neither confirms it nor
        // reports the failure again.
        QCOMPARE(peer.states().count(QStringLiteral("FAILED local")), 1);
    }

    void challengedInviteIsSentAgainWithCredentials()
    {
        Peer peer;
        const CallPtr call = peer.calls->placeCall(*Uri::parse(u"sip:2001@pbx.example"), true, nullptr);
        const Message first = peer.lastRequest(QStringLiteral("INVITE"));
        // A 407 asks in Proxy-Authenticate and is answered in Proxy-Authorization; the 401 further
        // down uses WWW-Authenticate.
        peer.answer(QStringLiteral("INVITE"), 407, QStringLiteral("Proxy Authentication Required"),
                    {{QStringLiteral("Proxy-Authenticate"),
                      QStringLiteral("Digest realm=\"pbx.example\", nonce=\"abc\", qop=\"auth\"")}});
        // The refused INVITE gets its own ACK with its own number before the next attempt counts.
        QCOMPARE(peer.lastRequest(QStringLiteral("ACK")).cseq.toString(), QStringLiteral("1 ACK"));
        const Message second = peer.lastRequest(QStringLiteral("INVITE"));
        // The second attempt is a new transaction, with a new number and branch, but the same
        // call: Call-ID and From tag stay.
        QCOMPARE(second.cseq.number, 2u);
        QCOMPARE(second.callId, first.callId);
        QCOMPARE(second.from.tag(), first.from.tag());
        QVERIFY(second.vias.value(0).branch() != first.vias.value(0).branch());
        const QString credentials = second.header(u"Proxy-Authorization").value_or(QString());
        QVERIFY2(credentials.contains(QStringLiteral("username=\"1001\"")), qPrintable(credentials));
        // Digest sends a hash made with the password, so the password itself must not show up in
        // the header.
        QVERIFY(!credentials.contains(QStringLiteral("pw-secret")));

        peer.answer(QStringLiteral("INVITE"), 200, QStringLiteral("OK"), {}, peerSdp);
        const Message ack = peer.lastRequest(QStringLiteral("ACK"));
        // The ACK of a 2xx takes the number of the INVITE it confirms, now 2. It cannot be
        // challenged itself, so it repeats that INVITE's credentials.
        QCOMPARE(ack.cseq.toString(), QStringLiteral("2 ACK"));
        QCOMPARE(ack.header(u"Proxy-Authorization").value_or(QString()), credentials);
        QVERIFY(call->isEstablished());
        // A second challenge to good-looking credentials is a refusal, not a loop.
        Peer other;
        // The first pass brings nonce n0 and a second INVITE with credentials. The second pass
        // brings n1 for that INVITE, and the call fails with 401 instead of sending a third.
        const CallPtr c2 = other.calls->placeCall(*Uri::parse(u"sip:2001@pbx.example"), true, nullptr);
        for (int i = 0; i < 2; ++i)
            other.answer(QStringLiteral("INVITE"), 401, QStringLiteral("Unauthorized"),
                         {{QStringLiteral("WWW-Authenticate"),
                           QStringLiteral("Digest realm=\"pbx.example\", nonce=\"n%1\"").arg(i)}});
        QCOMPARE(other.requests(QStringLiteral("INVITE")).size(), 2);
        QCOMPARE(other.lastEvent().state, CallState::FAILED);
        QCOMPARE(other.lastEvent().statusCode, 401);
    }

    void aResentOkIsAckedAgainAndEarlyMediaIsTaken()
    {
        Peer peer;
        const CallPtr call = peer.calls->placeCall(*Uri::parse(u"sip:2001@pbx.example"), true, nullptr);
        // A description in a provisional answer goes to the media at once, so the user can hear
        // announcements before the call is answered.
        peer.answer(QStringLiteral("INVITE"), 183, QStringLiteral("Session Progress"), {}, peerSdp);
        QCOMPARE(peer.media->sessions[0]->operations.last(), QStringLiteral("remote answer"));
        peer.answer(QStringLiteral("INVITE"), 200, QStringLiteral("OK"), {}, peerSdp);
        // This is what a peer does whose ACK got lost.
        peer.answer(QStringLiteral("INVITE"), 200, QStringLiteral("OK"), {}, peerSdp);
        const QList<Message> acks = peer.requests(QStringLiteral("ACK"));
        QCOMPARE(acks.size(), 2);
        // The repeated ACK is the same message octet for octet, not a new one with another branch.
        QCOMPARE(acks[0].serialize(), acks[1].serialize());
        // The same answer twice reaches the media once.
        QCOMPARE(peer.media->sessions[0]->operations.count(QStringLiteral("remote answer")), 1);
        QCOMPARE(peer.lastEvent().state, CallState::CONFIRMED);
        QVERIFY(call->isEstablished());
    }

    // ------------------------------------------------------------ re-INVITEs

    void reinvitesThatCrossAreSortedOut()
    {
        Peer peer;
        const CallPtr call = peer.establishedOutgoing();
        QVERIFY(call && call->isEstablished());
        // Sends a re-INVITE that stays unanswered for now, so the agent has an offer under way
        // when the peer's comes in.
        call->hold();
        const Message ours = peer.lastRequest(QStringLiteral("INVITE"));
        QVERIFY(ours.body.contains("a=sendonly"));
        // The peer's re-INVITE meets ours under way: 491 (RFC 3261 14.2).
        peer.feed(peer.inDialog(call, QStringLiteral("INVITE"), QStringLiteral("Content-Type: application/sdp\n"),
                                wire(peerSdp)));
        QCOMPARE(peer.responses(491).size(), 1);
        // Ours meets theirs: sent again after a while, with a new number.
        peer.answer(QStringLiteral("INVITE"), 491, QStringLiteral("Request Pending"));
        // The three are the INVITE that opened the call, the hold, and the hold sent again. The
        // last one waits for a timer, so the test waits too.
        QTRY_COMPARE_WITH_TIMEOUT(peer.requests(QStringLiteral("INVITE")).size(), 3, 3000);
        const Message again = peer.lastRequest(QStringLiteral("INVITE"));
        QCOMPARE(again.cseq.number, ours.cseq.number + 1);
        // The hold is still wanted, so the new attempt makes the same offer instead of dropping
        // it.
        QVERIFY(again.body.contains("a=sendonly"));
        peer.answer(QStringLiteral("INVITE"), 200, QStringLiteral("OK"), {}, peerSdp);
        QCOMPARE(peer.lastEvent().state, CallState::HOLD);
        QVERIFY(call->isOnHold());
        // Asking for the state it is in sends nothing.
        const int invites = static_cast<int>(peer.requests(QStringLiteral("INVITE")).size());
        // The call is on hold already, and the number of INVITEs shows that nothing is sent.
        call->hold();
        QCOMPARE(peer.requests(QStringLiteral("INVITE")).size(), invites);
    }

    void peerHoldAndLateOfferReinvites()
    {
        Peer peer;
        const CallPtr call = peer.establishedIncoming();
        QString held = peerSdp;
        // The last number in o= is the version of the description. It goes up because the content
        // changes.
        held.replace(QStringLiteral("o=peer 1 1"), QStringLiteral("o=peer 1 2"));
        held.replace(QStringLiteral("a=sendrecv"), QStringLiteral("a=sendonly"));
        peer.feed(
            peer.inDialog(call, QStringLiteral("INVITE"), QStringLiteral("Content-Type: application/sdp\n"), held));
        QVERIFY(peer.lastRequest(QStringLiteral("INVITE")).method.isEmpty()); // nothing sent by us
        // The first 200 opened the call and the last one answers the re-INVITE.
        const Message ok = peer.responses(200).last();
        // The peer says it will just send, so the answer is to just receive.
        QVERIFY(ok.body.contains("a=recvonly"));
        QCOMPARE(peer.lastEvent().state, CallState::HOLD);
        QCOMPARE(peer.lastEvent().originator, Originator::remote);
        // inDialog raised peerCSeq for the re-INVITE, so its present value is the number this ACK
        // has to carry.
        peer.feed(peer.inDialog(call, QStringLiteral("ACK"), {}, {}, peer.peerCSeq));

        // A re-INVITE without an offer: ours goes in the 200, the answer in the ACK.
        peer.feed(peer.inDialog(call, QStringLiteral("INVITE")));
        const Message offer = peer.responses(200).last();
        // The peer's hold still stands, so the agent's own offer is recvonly too. It does not take
        // the call off hold by itself.
        QVERIFY(offer.body.contains("a=recvonly"));
        peer.feed(peer.inDialog(call, QStringLiteral("ACK"), QStringLiteral("Content-Type: application/sdp\n"),
                                wire(peerSdp), peer.peerCSeq));
        // The peer's description, now in the ACK, says sendrecv again. That ends the hold, and the
        // media take it as an answer.
        QCOMPARE(peer.lastEvent().state, CallState::UNHOLD);
        QCOMPARE(peer.media->sessions[0]->operations.last(), QStringLiteral("remote answer"));
    }

    void aRefusedPeerOfferLeavesTheCallAsAgreed()
    {
        Peer peer;
        const CallPtr call = peer.establishedIncoming();
        QVERIFY(call && call->isEstablished());
        const auto &media = peer.media->sessions[0];
        QString held = peerSdp;
        held.replace(QStringLiteral("o=peer 1 1"), QStringLiteral("o=peer 1 2"));
        held.replace(QStringLiteral("a=sendrecv"), QStringLiteral("a=sendonly"));
        // Each use sends the same description in a new request with the next number, so it can be
        // tried again later in the same call.
        const auto reinvite = [&] {
            peer.feed(
                peer.inDialog(call, QStringLiteral("INVITE"), QStringLiteral("Content-Type: application/sdp\n"), held));
        };

        // The media take the offer but cannot answer it: 488, and no hold.
        media->failOffers = true;
        reinvite();
        QCOMPARE(peer.responses(488).size(), 1);
        // The offer had been given to the media before the answer failed, so it has to be taken
        // back there. Left pending, it would stand in the way of the next exchange.
        QCOMPARE(media->operations.mid(media->operations.size() - 3),
                 (QStringList{QStringLiteral("remote offer"), QStringLiteral("answer recvonly"),
                              QStringLiteral("remote offer refused")}));
        QVERIFY(!media->remoteOfferPending);
        QCOMPARE(peer.lastEvent().state, CallState::CONFIRMED);
        // The ACK of an error is part of its INVITE's transaction (RFC 3261 17.1.1.3).
        peer.feed(peer.inDialog(call, QStringLiteral("ACK"), {}, {}, peer.peerCSeq)
                      .replace(QStringLiteral("branch=z9hG4bKACK"), QStringLiteral("branch=z9hG4bKINVITE")));
        media->failOffers = false;

        // Our hold goes out and is answered.
        call->hold();
        const Message ours = peer.lastRequest(QStringLiteral("INVITE"));
        QVERIFY2(ours.body.contains("a=sendonly"), qPrintable(peer.lastEvent().cause));
        peer.answer(QStringLiteral("INVITE"), 200, QStringLiteral("OK"), {}, peerSdp);
        QCOMPARE(peer.lastEvent().state, CallState::HOLD);
        QVERIFY(call->isOnHold());

        // The peer's same offer, sent again, is answered this time.
        reinvite();
        QCOMPARE(peer.responses(488).size(), 1);
        // Both sides hold now: the peer just sends and the agent does not want to receive, which
        // leaves inactive. The still single 488 shows that the offer was not refused again.
        QVERIFY(peer.responses(200).last().body.contains("a=inactive"));
        QCOMPARE(peer.lastEvent().state, CallState::HOLD);
        QCOMPARE(peer.lastEvent().originator, Originator::remote);
    }

    // --------------------------------------------------------- session timer

    void sessionTimerAnswers_data()
    {
        QTest::addColumn<QString>("request"); // headers of the peer's INVITE
        // The test reads a header that is not there as an empty text, so "" stands for no
        // Session-Expires at all.
        QTest::addColumn<QString>("expires"); // our 200's Session-Expires, "" for none
        QTest::addColumn<bool>("require");
        QTest::newRow("uac refreshes") << "Supported: timer\nSession-Expires: 90;refresher=uac\n"
                                       << "90;refresher=uac" << true;
        QTest::newRow("we refresh") << "Supported: timer\nSession-Expires: 90;refresher=uas\n"
                                    << "90;refresher=uas" << true;
        // The peer leaves the choice open, and the agent names the peer as the one to refresh.
        QTest::newRow("no refresher named") << "Supported: timer\nSession-Expires: 1800\n"
                                            << "1800;refresher=uac" << true;
        // Without "Supported: timer" the peer cannot be relied on to refresh, even though it names
        // itself. The agent takes the task over and must not require the extension.
        QTest::newRow("a UAC without the timer") << "Session-Expires: 90;refresher=uac\n"
                                                 << "90;refresher=uas" << false;
        // A peer that does not know the timer could do nothing with a 422, so 30 is raised to 90
        // and the call goes on.
        QTest::newRow("a UAC without the timer, too short: raised") << "Session-Expires: 30;refresher=uac\n"
                                                                    << "90;refresher=uas" << false;
        QTest::newRow("a 2xx never goes below the minimum")
            << "Supported: timer\nSession-Expires: 90;refresher=uas\nMin-SE: 90\n"
            << "90;refresher=uas" << true;
        QTest::newRow("none asked") << "Supported: timer\n"
                                    << "" << false;
        // An interval that cannot be read counts as none; the call is taken without a timer.
        QTest::newRow("malformed") << "Supported: timer\nSession-Expires: soon\n"
                                   << "" << false;
    }

    void sessionTimerAnswers()
    {
        QFETCH(QString, request);
        QFETCH(QString, expires);
        QFETCH(bool, require);
        Peer peer;
        const CallPtr call = peer.establishedIncoming(request);
        QVERIFY(call);
        // The first 200 is the one for the opening INVITE.
        const Message ok = peer.responses(200).first();
        QCOMPARE(ok.header(u"Session-Expires").value_or(QString()), expires);
        QCOMPARE(ok.listValues(u"Require").contains(QStringLiteral("timer")), require);
        call->hangup();
    }

    void sessionIntervalBelowTheMinimumIsRefused()
    {
        // RFC 4028 9: 422 with our Min-SE, before anything rings; the same
        // for a re-INVITE of an established call, which stays up.
        Peer peer;
        // Uses its own Call-ID and branch, because establishedIncoming below sends its fixed ones
        // through the same Peer.
        peer.feed(peer.inviteText(QStringLiteral("short@peer"), QStringLiteral("z9hG4bKshort"),
                                  QStringLiteral("Supported: timer\nSession-Expires: 1;refresher=uas\n")));
        QCOMPARE(peer.responses(422).size(), 1);
        QCOMPARE(peer.responses(422).first().header(u"Min-SE").value_or(QString()), QStringLiteral("90"));
        QVERIFY(peer.responses(180).isEmpty());
        QVERIFY(peer.events.isEmpty());

        // The refused INVITE left no events, so firstCall inside the helper finds this call. Its
        // interval of 90 is just enough.
        const CallPtr call = peer.establishedIncoming(QStringLiteral("Supported: timer\nSession-Expires: 90\n"));
        QVERIFY(call && call->isEstablished());
        // 89 is one second below the minimum, so the re-INVITE is refused like the first INVITE,
        // making two 422s.
        peer.feed(peer.inDialog(
            call, QStringLiteral("INVITE"),
            QStringLiteral("Supported: timer\nSession-Expires: 89\nContent-Type: application/sdp\n"), peerSdp));
        QCOMPARE(peer.responses(422).size(), 2);
        QVERIFY(call->isEstablished());
        call->hangup();

        // Our refresh of a session whose 2xx named a shorter interval still
        // waits half our minimum.
        Peer outgoing;
        const CallPtr out = outgoing.calls->placeCall(*Uri::parse(u"sip:2001@pbx.example"), true, nullptr);
        // The agent is the caller here, so "uac" makes it the one to refresh.
        outgoing.answer(QStringLiteral("INVITE"), 200, QStringLiteral("OK"),
                        {{QStringLiteral("Session-Expires"), QStringLiteral("1;refresher=uac")}}, peerSdp);
        QVERIFY(out->isEstablished());
        // Half of the named interval would be 0.5 s, well inside this wait. Half of the minimum of
        // 90 s is 45 s, so the INVITE that opened the call has to remain the only one.
        QTest::qWait(1500); // proves that no refresh goes out at the peer's interval
        QCOMPARE(outgoing.requests(QStringLiteral("INVITE")).size(), 1);
        out->hangup();
    }

    void sessionTimerRefreshesAndExpires()
    {
        // We refresh halfway, offering the same description: no media work.
        // (A Min-SE of 2 s keeps the test short.)
        Peer refresher(DtmfMode::rfc2833, 2s);
        // The peer's INVITE makes the agent the UAS, so it has to refresh, after about 1 s of the
        // 2 s.
        const CallPtr call =
            refresher.establishedIncoming(QStringLiteral("Supported: timer\nSession-Expires: 2;refresher=uas\n"));
        const Message ok = refresher.responses(200).first();
        // The agent has sent no INVITE in this incoming call, so the first one found is the
        // refresh.
        QTRY_VERIFY_WITH_TIMEOUT(!refresher.lastRequest(QStringLiteral("INVITE")).method.isEmpty(), 4000);
        const Message refresh = refresher.lastRequest(QStringLiteral("INVITE"));
        QCOMPARE(refresh.body, ok.body);
        // The roles are named anew for each request. In its own re-INVITE the agent is the UAC, so
        // the same duty is now called "uac".
        QCOMPARE(refresh.header(u"Session-Expires").value_or(QString()), QStringLiteral("2;refresher=uac"));
        // Counted before the peer answers, so that any work the answer causes in the media would
        // show.
        const int mediaOps = static_cast<int>(refresher.media->sessions[0]->operations.size());
        refresher.answer(QStringLiteral("INVITE"), 200, QStringLiteral("OK"),
                         {{QStringLiteral("Session-Expires"), QStringLiteral("2;refresher=uac")}}, peerSdp);
        QCOMPARE(refresher.media->sessions[0]->operations.size(), mediaOps);
        QVERIFY(call->isEstablished());
        call->hangup();

        // The peer should refresh and does not: we end the call.
        Peer waiting(DtmfMode::rfc2833, 2s);
        const CallPtr quiet =
            waiting.establishedIncoming(QStringLiteral("Supported: timer\nSession-Expires: 2;refresher=uac\n"));
        // This time the refresh is the peer's task and the test sends none, so the agent's timer
        // runs out.
        QTRY_VERIFY_WITH_TIMEOUT(quiet->isEnded(), 5000);
        QCOMPARE(waiting.lastEvent().cause, QStringLiteral("Session expired"));
        QCOMPARE(waiting.requests(QStringLiteral("BYE")).size(), 1);
    }

    // -------------------------------------------------------------- transfer

    void transferOutcomes()
    {
        Peer peer;
        const CallPtr call = peer.establishedOutgoing();
        // A bare number is completed with the agent's own domain; a full URI, as in the second
        // transfer, names its target by itself.
        call->refer(QStringLiteral("3001"));
        QCOMPARE(peer.lastRequest(QStringLiteral("REFER")).header(u"Refer-To").value_or(QString()),
                 QStringLiteral("<sip:3001@pbx.example>"));
        // The refusal of the REFER is already the outcome, so it is reported at once as an event
        // of the call.
        peer.answer(QStringLiteral("REFER"), 403, QStringLiteral("Forbidden"));
        QCOMPARE(peer.lastEvent().state, CallState::REFER);
        QCOMPARE(peer.lastEvent().statusCode, 403);
        QCOMPARE(peer.lastEvent().cause, QStringLiteral("Transfer refused: 403 Forbidden"));

        call->refer(QStringLiteral("sip:3002@elsewhere.example"));
        // A 202 just says that the peer will try. The outcome comes later in a NOTIFY, whose body
        // is the status line of the new call.
        peer.answer(QStringLiteral("REFER"), 202, QStringLiteral("Accepted"));
        const QString notifyHeaders = QStringLiteral("Event: refer\nSubscription-State: terminated;reason=noresource\n"
                                                     "Content-Type: message/sipfrag\n");
        peer.feed(
            peer.inDialog(call, QStringLiteral("NOTIFY"), notifyHeaders, QStringLiteral("SIP/2.0 486 Busy Here\r\n")));
        QCOMPARE(peer.responses(200, QStringLiteral("NOTIFY")).size(), 1);
        QCOMPARE(peer.lastEvent().statusCode, 486);
        QCOMPARE(peer.lastEvent().cause, QStringLiteral("Transfer failed: 486 Busy Here"));
        QVERIFY(call->isEstablished()); // a failed transfer leaves the call up
        // A NOTIFY with no transfer under way belongs to no subscription.
        peer.feed(peer.inDialog(call, QStringLiteral("NOTIFY"), notifyHeaders, QStringLiteral("SIP/2.0 200 OK\r\n")));
        QCOMPARE(peer.responses(481, QStringLiteral("NOTIFY")).size(), 1);
        QVERIFY(call->isEstablished());
        // A call cannot be joined with itself.
        QVERIFY_THROWS_EXCEPTION(CallError, call->attendedTransfer(call));
    }

    // ----------------------------------------------------------- DTMF, mute

    void dtmfByInfoGoesOneToneAtATime()
    {
        Peer peer(DtmfMode::info);
        const CallPtr call = peer.establishedOutgoing();
        // Three tones, but one INFO: the next waits for the answer to the one before, which keeps
        // the tones in order.
        call->sendDTMF(QStringLiteral("1a#"));
        QCOMPARE(peer.requests(QStringLiteral("INFO")).size(), 1);
        QCOMPARE(peer.lastRequest(QStringLiteral("INFO")).body, QByteArray("Signal=1\r\nDuration=100\r\n"));
        // Each answer lets one more tone out, so two answers bring the count to three.
        peer.answer(QStringLiteral("INFO"), 200, QStringLiteral("OK"));
        peer.answer(QStringLiteral("INFO"), 200, QStringLiteral("OK"));
        QCOMPARE(peer.requests(QStringLiteral("INFO")).size(), 3);
        QCOMPARE(peer.lastRequest(QStringLiteral("INFO")).body, QByteArray("Signal=#\r\nDuration=100\r\n"));
        // The "a" of the input goes out as "A".
        QCOMPARE(peer.requests(QStringLiteral("INFO"))[1].body, QByteArray("Signal=A\r\nDuration=100\r\n"));
        // The tones went by signalling, so none may be played into the audio as well.
        QVERIFY(peer.media->sessions[0]->operations.filter(QStringLiteral("dtmf")).isEmpty());
    }

    void operationsThatCannotBeDoneNow()
    {
        Peer peer;
        peer.feed(peer.inviteText());
        const CallPtr ringing = peer.firstCall();
        QVERIFY_THROWS_EXCEPTION(CallError, ringing->hold());
        QVERIFY_THROWS_EXCEPTION(CallError, ringing->refer(QStringLiteral("3001")));
        QVERIFY_THROWS_EXCEPTION(CallError, ringing->sendDTMF(QStringLiteral("1")));
        QVERIFY_THROWS_EXCEPTION(CallError, ringing->sendInfo(QStringLiteral("text/plain"), QStringLiteral("x")));
        // Before the answer, mute does not throw; it is kept. It has to be the first thing the
        // media do, so that no sound gets out before it takes effect.
        ringing->mute(true, false); // kept for the answer
        ringing->answer(true, nullptr);
        // The call has been accepted already, even though the ACK has not come yet.
        QVERIFY_THROWS_EXCEPTION(CallError, ringing->answer(true, nullptr));
        QCOMPARE(peer.media->sessions[0]->operations.first(), QStringLiteral("mute audio"));
        ringing->hangup();
        QVERIFY_THROWS_EXCEPTION(CallError, ringing->mute(true, false));
        const auto outgoing = peer.calls->placeCall(*Uri::parse(u"sip:2001@pbx.example"), true, nullptr);
        // Answering is for the called side; a call the agent placed waits for the peer.
        QVERIFY_THROWS_EXCEPTION(CallError, outgoing->answer(true, nullptr));
    }

    // -------------------------------------------------------------- readers

    void sessionDescriptionFacts_data()
    {
        QTest::addColumn<QString>("sdp");
        QTest::addColumn<bool>("valid");
        // The enum travels as an int, so the table needs no registered type for it.
        QTest::addColumn<int>("direction");
        QTest::addColumn<bool>("video");
        // The session id and version from the o= line, here "7 9". They are read even from a
        // description that is not valid for lack of media.
        QTest::addColumn<QString>("origin");
        const QString head = QStringLiteral("v=0\no=x 7 9 IN IP4 192.0.2.1\ns=-\nc=IN IP4 192.0.2.1\nt=0 0\n");
        QTest::newRow("plain audio") << head + "m=audio 4000 RTP/AVP 0\n"
                                     << true << int(MediaDirection::sendrecv) << false << "7 9";
        QTest::newRow("audio sendonly") << head + "m=audio 4000 RTP/AVP 0\na=sendonly\n"
                                        << true << int(MediaDirection::sendonly) << false << "7 9";
        QTest::newRow("session-level inactive") << head + "a=inactive\nm=audio 4000 RTP/AVP 0\n"
                                                << true << int(MediaDirection::inactive) << false << "7 9";
        // The session's sendonly is the default for all media, and the line under m=audio
        // overrides it.
        QTest::newRow("media level wins") << head + "a=sendonly\nm=audio 4000 RTP/AVP 0\na=sendrecv\n"
                                          << true << int(MediaDirection::sendrecv) << false << "7 9";
        QTest::newRow("hold by 0.0.0.0")
            << QStringLiteral("v=0\no=x 7 9 IN IP4 0.0.0.0\ns=-\nc=IN IP4 0.0.0.0\nt=0 0\nm=audio 4000 RTP/AVP 0\n")
            << true << int(MediaDirection::inactive) << false << "7 9";
        QTest::newRow("0.0.0.0 under ICE is no hold")
            << QStringLiteral("v=0\no=x 7 9 IN IP4 0.0.0.0\ns=-\nt=0 0\nm=audio 9 UDP/TLS/RTP/SAVPF 111\n"
                              "c=IN IP4 0.0.0.0\na=ice-ufrag:abcd\na=ice-pwd:0123456789abcdefghijkl\na=sendrecv\n")
            << true << int(MediaDirection::sendrecv) << false << "7 9";
        // Here the ICE line stands at the session level, before m=, and has to count just the
        // same.
        QTest::newRow("0.0.0.0 under ICE, sendonly")
            << QStringLiteral(
                   "v=0\no=x 7 9 IN IP4 0.0.0.0\ns=-\nt=0 0\na=ice-ufrag:abcd\nm=audio 9 UDP/TLS/RTP/SAVPF 111\n"
                   "c=IN IP4 0.0.0.0\na=sendonly\n")
            << true << int(MediaDirection::sendonly) << false << "7 9";
        // The direction is that of the audio: the recvonly under m=video does not change it.
        QTest::newRow("video") << head + "m=audio 4000 RTP/AVP 0\nm=video 4002 RTP/AVP 96\na=recvonly\n"
                               << true << int(MediaDirection::sendrecv) << true << "7 9";
        QTest::newRow("video refused (port 0)") << head + "m=audio 4000 RTP/AVP 0\nm=video 0 RTP/AVP 96\n"
                                                << true << int(MediaDirection::sendrecv) << false << "7 9";
        // Port 0 normally refuses a stream. With bundle-only it means that the stream shares the
        // transport of another, so the video counts.
        QTest::newRow("video bundle-only (port 0)")
            << head + "m=audio 9 UDP/TLS/RTP/SAVPF 111\nm=video 0 UDP/TLS/RTP/SAVPF 96\na=bundle-only\n"
            << true << int(MediaDirection::sendrecv) << true << "7 9";
        QTest::newRow("no media") << head << false << int(MediaDirection::sendrecv) << false << "7 9";
        QTest::newRow("not a description")
            << QStringLiteral("hello") << false << int(MediaDirection::sendrecv) << false << "";
    }

    void sessionDescriptionFacts()
    {
        QFETCH(QString, sdp);
        QFETCH(bool, valid);
        QFETCH(int, direction);
        QFETCH(bool, video);
        QFETCH(QString, origin);
        // The local text and the namespace have the same name. In front of "::" the compiler does
        // not look at variables, so the namespace is found.
        const sdp::Info info = sdp::read(wire(sdp));
        QCOMPARE(info.valid, valid);
        QCOMPARE(int(info.direction), direction);
        QCOMPARE(info.hasVideo, video);
        QCOMPARE(info.origin, origin);
    }

    void holdDirections()
    {
        using D = MediaDirection;
        // The first argument is our hold and the second the peer's. Our hold stops receiving and
        // the peer's stops sending, so both together leave inactive.
        QVERIFY(sdp::offerDirection(false, false) == D::sendrecv);
        QVERIFY(sdp::offerDirection(true, false) == D::sendonly);
        QVERIFY(sdp::offerDirection(false, true) == D::recvonly);
        QVERIFY(sdp::offerDirection(true, true) == D::inactive);
        // The answer mirrors the offer: what the peer just sends, we just receive. Our own hold
        // then takes the receiving away, which turns recvonly into inactive and sendrecv into
        // sendonly.
        QVERIFY(sdp::answerDirection(D::sendrecv, false) == D::sendrecv);
        QVERIFY(sdp::answerDirection(D::sendonly, false) == D::recvonly);
        QVERIFY(sdp::answerDirection(D::sendonly, true) == D::inactive);
        QVERIFY(sdp::answerDirection(D::sendrecv, true) == D::sendonly);
        QVERIFY(sdp::answerDirection(D::inactive, false) == D::inactive);
    }

    // ------------------------------------------------------------ redirects

    void aRedirectIsFollowedAsADialledTarget_data()
    {
        QTest::addColumn<QStringList>("contacts");
        QTest::addColumn<QString>("followed"); // the next Request-URI; "" when the call fails
        QTest::newRow("a SIP contact") << QStringList{"<sip:2002@pbx.example>"} << "sip:2002@pbx.example";
        // The better contact stands second, so taking the first in the list would fail this row.
        QTest::newRow("highest q first") << QStringList{"<sip:a@pbx.example>;q=0.5", "<sip:b@pbx.example>;q=0.9"}
                                         << "sip:b@pbx.example";
        QTest::newRow("other schemes passed over")
            << QStringList{"<tel:+15551234>", "<sips:c@pbx.example>"} << "sips:c@pbx.example";
        QTest::newRow("no SIP contact") << QStringList{"<tel:+15551234>", "<mailto:x@pbx.example>"} << "";
        // Headers in a contact would let the peer write parts of our next INVITE, so such a
        // contact is not followed.
        QTest::newRow("headers in the contact") << QStringList{"<sip:d@pbx.example?Subject=hi>"} << "";
        // The added transport does not make it another target; following it would go back to the
        // address that just redirected us.
        QTest::newRow("back to the dialled target") << QStringList{"<sip:2001@pbx.example;transport=ws>"} << "";
        QTest::newRow("no contact") << QStringList{} << "";
    }

    void aRedirectIsFollowedAsADialledTarget()
    {
        QFETCH(QStringList, contacts);
        QFETCH(QString, followed);
        Peer peer;
        const CallPtr call = peer.calls->placeCall(*Uri::parse(u"sip:2001@pbx.example"), true, nullptr);
        QTRY_COMPARE(peer.requests(QStringLiteral("INVITE")).size(), 1);
        const Message first = peer.lastRequest(QStringLiteral("INVITE"));
        redirect(peer, contacts);
        // With no contact to follow, the redirect itself is the outcome and its 302 and reason are
        // reported.
        if (followed.isEmpty()) {
            QVERIFY(call->isEnded());
            QCOMPARE(peer.requests(QStringLiteral("INVITE")).size(), 1);
            QCOMPARE(peer.lastEvent().state, CallState::FAILED);
            QCOMPARE(peer.lastEvent().statusCode, 302);
            QCOMPARE(peer.lastEvent().cause, QStringLiteral("Call forwarded: Moved Temporarily"));
            return;
        }
        QCOMPARE(peer.requests(QStringLiteral("INVITE")).size(), 2);
        const Message next = peer.lastRequest(QStringLiteral("INVITE"));
        QCOMPARE(next.requestUri.toString(), followed);
        // To the peers this is still the same call, so Call-ID, From tag and To address stay.
        // Number and branch are new, as for any further attempt.
        QCOMPARE(next.callId, first.callId);
        QCOMPARE(next.from.tag(), first.from.tag());
        QCOMPARE(next.to.uri.toString(), first.to.uri.toString());
        // The redirect carried the To tag rd1. The new INVITE must not take it over, since it
        // opens a dialog with somebody else.
        QVERIFY(next.to.tag().isEmpty());
        QCOMPARE(next.cseq.number, first.cseq.number + 1);
        QVERIFY(next.vias.value(0).branch() != first.vias.value(0).branch());
        QCOMPARE(next.body, first.body);
        peer.answer(QStringLiteral("INVITE"), 200, QStringLiteral("OK"), {}, peerSdp);
        QVERIFY(call->isEstablished());
        // A redirect that was followed shows nothing.
        QVERIFY(!peer.states().join(QLatin1Char(',')).contains(QStringLiteral("FAILED")));
        call->hangup();
    }

    void redirectsEndAfterFiveAndAFollowedOneThatFailsSaysForwarded()
    {
        Peer peer;
        const CallPtr call = peer.calls->placeCall(*Uri::parse(u"sip:2001@pbx.example"), true, nullptr);
        QTRY_COMPARE(peer.requests(QStringLiteral("INVITE")).size(), 1);
        // The first INVITE and five followed redirects make six INVITEs. The sixth redirect is not
        // followed and ends the call.
        for (int hop = 1; hop <= 6; ++hop)
            redirect(peer, {QStringLiteral("<sip:hop%1@pbx.example>").arg(hop)});
        QCOMPARE(peer.requests(QStringLiteral("INVITE")).size(), 6);
        QVERIFY(call->isEnded());
        QCOMPARE(peer.lastEvent().cause, QStringLiteral("Call forwarded: Moved Temporarily"));

        Peer other;
        const CallPtr busy = other.calls->placeCall(*Uri::parse(u"sip:2001@pbx.example"), true, nullptr);
        QTRY_COMPARE(other.requests(QStringLiteral("INVITE")).size(), 1);
        redirect(other, {QStringLiteral("<sip:2002@pbx.example>")}, 301, QStringLiteral("Moved Permanently"));
        // The new target gives the final answer, so its status is reported, while the cause still
        // says that the call had been forwarded.
        other.answer(QStringLiteral("INVITE"), 486, QStringLiteral("Busy Here"));
        QVERIFY(busy->isEnded());
        QCOMPARE(other.lastEvent().statusCode, 486);
        QCOMPARE(other.lastEvent().cause, QStringLiteral("Call forwarded: Busy Here"));
    }

    // --------------------------------------- ends the peer is told the cause of

    void anOfferInOurOkNeedsItsAnswerInTheAck_data()
    {
        QTest::addColumn<bool>("answered");
        QTest::newRow("the ACK answers") << true;
        QTest::newRow("the ACK has no answer") << false;
    }

    void anOfferInOurOkNeedsItsAnswerInTheAck()
    {
        QFETCH(bool, answered);
        Peer peer;
        QString invite = peer.inviteText();
        // Cuts the INVITE off before its content headers and body, which leaves a request without
        // an offer.
        invite = invite.left(invite.indexOf(QStringLiteral("Content-Type:"))) + QStringLiteral("Content-Length: 0\n\n");
        peer.feed(invite);
        const CallPtr call = peer.firstCall();
        QVERIFY(call);
        call->answer(true, nullptr);
        QTRY_COMPARE(peer.responses(200).size(), 1);
        // With no offer in the INVITE the agent has to make one in its 200, and the peer's answer
        // is then due in the ACK.
        QVERIFY(!peer.responses(200).first().body.isEmpty()); // our offer
        peer.feed(peer.inDialog(call, QStringLiteral("ACK"),
                                answered ? QStringLiteral("Content-Type: application/sdp\n") : QString(),
                                answered ? peerSdp : QString(), 1));
        QCOMPARE(call->isEstablished(), answered);
        // Without an answer there is nothing agreed to send. The ACK still completed the INVITE,
        // so the call can just be ended with a BYE.
        QCOMPARE(peer.requests(QStringLiteral("BYE")).size(), answered ? 0 : 1);
        if (answered) {
            QCOMPARE(peer.lastEvent().state, CallState::CONFIRMED);
            return;
        }
        QCOMPARE(peer.lastEvent().state, CallState::ENDED);
        QCOMPARE(peer.lastRequest(QStringLiteral("BYE")).header(u"Reason").value_or(QString()),
                 QStringLiteral("SIP;cause=488;text=\"No session description in the ACK\""));
    }

    void aByeForAFaultSaysWhy_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("reason");
        QTest::newRow("the media failed") << "media"
                                          << "SIP;cause=500;text=\"Media failed: ICE failed\"";
        QTest::newRow("a 2xx without a description") << "no answer"
                                                     << "SIP;cause=488;text=\"No session description in the answer\"";
    }

    void aByeForAFaultSaysWhy()
    {
        QFETCH(QString, fault);
        QFETCH(QString, reason);
        Peer peer;
        CallPtr call;
        if (fault == QLatin1String("media")) {
            call = peer.establishedOutgoing();
            QVERIFY(call && call->isEstablished());
            // The fake keeps a pointer to the session, through which the test reports a failure
            // the way real media would, in the middle of a running call.
            auto *session = peer.media->sessions[0]->session;
            QVERIFY(session && session->onFailed);
            session->onFailed(QStringLiteral("ICE failed"));
        } else {
            call = peer.calls->placeCall(*Uri::parse(u"sip:2001@pbx.example"), true, nullptr);
            QTRY_COMPARE(peer.requests(QStringLiteral("INVITE")).size(), 1);
            // This 200 has no body, and no earlier answer brought a description. The agent has to
            // acknowledge it and then end the call.
            peer.answer(QStringLiteral("INVITE"), 200, QStringLiteral("OK"));
        }
        QVERIFY(call->isEnded());
        QCOMPARE(peer.requests(QStringLiteral("BYE")).size(), 1);
        QCOMPARE(peer.lastRequest(QStringLiteral("BYE")).header(u"Reason").value_or(QString()), reason);
        // A hang-up of the user carries none.
        const CallPtr plain = peer.establishedOutgoing();
        QVERIFY(plain && plain->isEstablished());
        plain->hangup();
        QVERIFY(!peer.lastRequest(QStringLiteral("BYE")).header(u"Reason"));
    }

    void messageBodiesAreDecodedByTheirCharset_data()
    {
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        // The accented letters take one octet each in ISO-8859-1 and two in UTF-8, so the text is
        // 7 octets long in one and 10 in the other, and a wrong charset shows.
        const QString cafe = QStringLiteral("caf\u00e9 \u00e0\u00e0");
        QTest::newRow("ISO-8859-1") << "text/plain;charset=ISO-8859-1" << QByteArray("caf\xe9 \xe0\xe0") << cafe;
        // Parameter names and charset names are not case-sensitive, and the value may stand in
        // quotes.
        QTest::newRow("quoted, other case")
            << "text/plain; CHARSET=\"iso-8859-1\"" << QByteArray("caf\xe9 \xe0\xe0") << cafe;
        QTest::newRow("UTF-8 named") << "text/plain;charset=utf-8" << cafe.toUtf8() << cafe;
        QTest::newRow("none named: UTF-8") << "text/plain" << cafe.toUtf8() << cafe;
        // An unknown charset does not lose the message; it is read as if none had been named.
        QTest::newRow("one we cannot read: UTF-8") << "text/plain;charset=x-made-up" << cafe.toUtf8() << cafe;
    }

    void messageBodiesAreDecodedByTheirCharset()
    {
        QFETCH(QString, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        Peer peer;
        QStringList got;
        peer.calls->hooks.message = [&got](const MessageEvent &e) { got << e.body; };
        // Just the head is turned from text into octets. The body is joined on as it is, because
        // passing it through a QString as feed does would change the octet E9 before the agent
        // could decode it.
        const QByteArray head = wire(QStringLiteral("MESSAGE sip:me@x.invalid;transport=ws SIP/2.0\n"
                                                    "Via: SIP/2.0/WSS proxy.example;branch=z9hG4bKmsg1\n"
                                                    "From: <sip:2001@pbx.example>;tag=m1\n"
                                                    "To: <sip:1001@pbx.example>\n"
                                                    "Call-ID: m1@peer\n"
                                                    "CSeq: 1 MESSAGE\n"
                                                    "Content-Type: %1\n"
                                                    "Content-Length: %2\n\n")
                                         .arg(contentType)
                                         .arg(body.size()))
                                    .toUtf8();
        const auto parsed = parseMessage(head + body);
        QVERIFY2(parsed.message, qPrintable(parsed.error));
        peer.layer.receive(*parsed.message);
        QCOMPARE(got, QStringList{text});
        QCOMPARE(peer.responses(200, QStringLiteral("MESSAGE")).size(), 1);
    }

    void strictRouterTakesTheRequestUri()
    {
        Dialog d;
        d.callId = QStringLiteral("c");
        d.localTag = QStringLiteral("l");
        d.remoteTag = QStringLiteral("r");
        d.localUri.uri = *Uri::parse(u"sip:1001@pbx.example");
        d.remoteUri.uri = *Uri::parse(u"sip:2001@pbx.example");
        d.remoteTarget = *Uri::parse(u"sip:2001@peer.example;transport=udp");
        // The first route has no "lr", which marks an old strict router: it expects its own
        // address as the Request-URI.
        d.routeSet = {QStringLiteral("<sip:old.example>"), QStringLiteral("<sip:next.example;lr>")};
        const Message m = d.makeRequest(QStringLiteral("BYE"));
        QCOMPARE(m.requestUri.toString(), QStringLiteral("sip:old.example"));
        // The strict router took the place of the real target, which therefore moves to the end of
        // the Route headers so that it is not lost.
        QCOMPARE(m.headerValues(u"Route"), (QStringList{QStringLiteral("<sip:next.example;lr>"),
                                                        QStringLiteral("<sip:2001@peer.example;transport=udp>")}));
        d.routeSet = {QStringLiteral("<sip:next.example;lr>")};
        const Message loose = d.makeRequest(QStringLiteral("BYE"));
        // With a loose router the target stays in the Request-URI and the route set goes into
        // Route unchanged.
        QCOMPARE(loose.requestUri.toString(), QStringLiteral("sip:2001@peer.example;transport=udp"));
        // Making a request raises the dialog's number, so the second one from the same dialog
        // carries 2.
        QCOMPARE(loose.cseq.number, 2u);
    }
};

QUORVEL_CORE_TEST_MAIN(TestSipCalls)
#include "tst_sip_calls.moc"
