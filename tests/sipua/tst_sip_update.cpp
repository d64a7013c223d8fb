// UPDATE inside a call, against a peer played by the test: the peer's as a
// session refresh or as a direction-only offer, the glare rules around it,
// our refresh by UPDATE where the peer takes one, and the answers to methods
// we know but do not take.
#include "platform/sip/sdp_info.h"
#include "tests/sipua/sip_call_peer.h"
#include "tests/support/core_test_main.h"
#include "tests/support/task_wait.h"

#include <QElapsedTimer>

using namespace sipcallpeer;

namespace {

// Ends with a line break because the header text handed to inDialog() is made of whole lines,
// which callers join by simple concatenation.
const QString sdpType = QStringLiteral("Content-Type: application/sdp\n");

// The peer's description in another direction and version.
QString peerOffer(const QString &direction, int version)
{
    // Works by replacing text in peerSdp, so both patterns must occur there; one that is not found
    // is left unchanged without notice. peerOffer("sendonly", 2) yields "o=peer 1 2" and
    // "a=sendonly". A changed offer needs a higher version, while the same version stands for the
    // same description.
    QString s = peerSdp;
    s.replace(QStringLiteral("o=peer 1 1"), QStringLiteral("o=peer 1 %1").arg(version));
    s.replace(QStringLiteral("a=sendrecv"), QStringLiteral("a=") + direction);
    return s;
}

} // namespace

class TestSipUpdate final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void updateWithoutABodyRefreshesTheSession()
    {
        // A Min-SE of 2 s: the peer refreshes, we give up after 2 s of silence.
        Peer peer(DtmfMode::rfc2833, 2s);
        const CallPtr call = peer.establishedIncoming(QStringLiteral("Supported: timer\nSession-Expires: 2\n"));
        QVERIFY(call && call->isEstablished());
        // Taken before the refreshes, to show afterwards that an UPDATE without a body did not
        // reach the media.
        const int mediaOps = static_cast<int>(peer.media->sessions[0]->operations.size());
        // Each refresh comes before the session runs out and starts its time again.
        for (int i = 0; i < 3; ++i) {
            // Three waits of 1 s add up to more than the 2 s session, so the call survives the
            // loop only if each UPDATE starts the time anew.
            testsupport::expectQuietFor(1000ms); // the session must not run out meanwhile
            // The roles belong to the request at hand: the peer sends this UPDATE, so "uac" names
            // the peer as the one who refreshes.
            peer.feed(peer.inDialog(call, QStringLiteral("UPDATE"),
                                    QStringLiteral("Supported: timer\nSession-Expires: 2;refresher=uac\n")));
            QVERIFY2(call->isEstablished(), qPrintable(peer.lastEvent().cause));
        }
        const QList<Message> oks = peer.responses(200, QStringLiteral("UPDATE"));
        QCOMPARE(oks.size(), 3);
        const Message &ok = oks.last();
        // The 200 has to repeat interval and refresher, as that is how the peer learns what was
        // agreed.
        QCOMPARE(ok.header(u"Session-Expires").value_or(QString()), QStringLiteral("2;refresher=uac"));
        QVERIFY(ok.listValues(u"Require").contains(QStringLiteral("timer")));
        QVERIFY(ok.listValues(u"Supported").contains(QStringLiteral("timer")));
        QVERIFY(ok.listValues(u"Allow").contains(QStringLiteral("UPDATE")));
        QCOMPARE(ok.contacts.size(), 1);
        QVERIFY(ok.body.isEmpty());
        QCOMPARE(peer.media->sessions[0]->operations.size(), mediaOps);
        QVERIFY(peer.requests(QStringLiteral("BYE")).isEmpty());
        // Without the next refresh the session ends.
        QTRY_VERIFY_WITH_TIMEOUT(call->isEnded(), 4000);
        // No UPDATE has been fed since the loop, so the end comes from our own timer and not from
        // anything the peer sent.
        QCOMPARE(peer.lastEvent().cause, QStringLiteral("Session expired"));
    }

    void updateOfferChangesTheDirectionOnly()
    {
        Peer peer;
        const CallPtr call = peer.establishedIncoming();
        QVERIFY(call && call->isEstablished());
        const auto &media = peer.media->sessions[0];
        const auto update = [&](const QString &headers, const QString &body) {
            peer.feed(peer.inDialog(call, QStringLiteral("UPDATE"), headers, body));
        };

        // The direction is mirrored in the answer: the peer will only send, so we only receive,
        // and the call counts as held by the remote side.
        update(sdpType, peerOffer(QStringLiteral("sendonly"), 2));
        QCOMPARE(peer.responses(200, QStringLiteral("UPDATE")).size(), 1);
        const Message held = peer.responses(200, QStringLiteral("UPDATE")).last();
        QVERIFY(held.body.contains("a=recvonly"));
        QVERIFY(sdp::isSdpType(held.contentType));
        QCOMPARE(peer.lastEvent().state, CallState::HOLD);
        QCOMPARE(peer.lastEvent().originator, Originator::remote);
        // The last two operations are compared, since setting up the call has already left entries
        // in the list.
        QCOMPARE(media->operations.mid(media->operations.size() - 2),
                 (QStringList{QStringLiteral("remote offer"), QStringLiteral("answer recvonly")}));
        // No ACK follows the 2xx of an UPDATE: our answer is not sent again.
        testsupport::expectQuietFor(100ms);
        // Our 2xx to an INVITE would be repeated until its ACK arrives. A second 200 here would
        // mean that the UPDATE was treated the same way.
        QCOMPARE(peer.responses(200, QStringLiteral("UPDATE")).size(), 1);

        // The same offer again is answered as before, the media untouched.
        const int ops = static_cast<int>(media->operations.size());
        // Version and direction are those of the offer before, so the earlier answer is due again,
        // byte for byte.
        update(sdpType, peerOffer(QStringLiteral("sendonly"), 2));
        QCOMPARE(peer.responses(200, QStringLiteral("UPDATE")).last().body, held.body);
        QCOMPARE(media->operations.size(), ops);

        update(sdpType, peerOffer(QStringLiteral("sendrecv"), 3));
        QVERIFY(peer.responses(200, QStringLiteral("UPDATE")).last().body.contains("a=sendrecv"));
        QCOMPARE(peer.lastEvent().state, CallState::UNHOLD);

        // What the media cannot take is refused as a re-INVITE's would be,
        // and the call stays as agreed.
        media->failOffers = true;
        // The version goes up again, so this counts as a new offer and is not answered from the
        // one before.
        update(sdpType, peerOffer(QStringLiteral("sendonly"), 4));
        QCOMPARE(peer.responses(488, QStringLiteral("UPDATE")).size(), 1);
        QCOMPARE(media->operations.last(), QStringLiteral("remote offer refused"));
        QCOMPARE(peer.lastEvent().state, CallState::UNHOLD);
        media->failOffers = false;
        // A body that is not SDP gets the same 488 as an offer the media refuses. Responses pile
        // up in the peer, so the count is now 2.
        update(sdpType, QStringLiteral("x=garbage\r\n"));
        QCOMPARE(peer.responses(488, QStringLiteral("UPDATE")).size(), 2);
        // Here the type of the body is at fault, not its content: 415, with an Accept header
        // naming the type we do take.
        update(QStringLiteral("Content-Type: text/plain\n"), QStringLiteral("hello"));
        const QList<Message> unsupported = peer.responses(415, QStringLiteral("UPDATE"));
        QCOMPARE(unsupported.size(), 1);
        QCOMPARE(unsupported.first().header(u"Accept").value_or(QString()), QStringLiteral("application/sdp"));
        QVERIFY(call->isEstablished());
        // The refused offers asked for a hold; none of them may have left a trace in the call's
        // state.
        QVERIFY(!call->isOnHold());
    }

    void updateOffersThatMeetAnotherOffer_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<int>("status");
        QTest::newRow("our hold re-INVITE is out") << "our re-INVITE" << 491;
        QTest::newRow("our offer in a 2xx awaits the ACK") << "offer in 2xx" << 491;
        QTest::newRow("early: our INVITE's offer is unanswered") << "early outgoing" << 491;
        QTest::newRow("early: the peer's offer awaits our answer") << "ringing" << 500;
    }

    void updateOffersThatMeetAnotherOffer()
    {
        // RFC 3311 5.2: 491 when an offer of ours is out, 500 with a
        // Retry-After of 0 to 10 s when the peer's awaits our answer.
        QFETCH(QString, situation);
        QFETCH(int, status);
        Peer peer;
        CallPtr call;
        if (situation == QLatin1String("our re-INVITE")) {
            call = peer.establishedOutgoing();
            call->hold();
            // A tag in To shows that this INVITE belongs to the established dialog, so hold() has
            // really sent its offer and the answer is still open.
            QVERIFY(!peer.lastRequest(QStringLiteral("INVITE")).to.tag().isEmpty());
        } else if (situation == QLatin1String("offer in 2xx")) {
            call = peer.establishedIncoming();
            // This INVITE has no body, so our 2xx has to carry the offer and the peer's answer is
            // due in the ACK. That ACK is not sent here, which keeps our offer open.
            peer.feed(peer.inDialog(call, QStringLiteral("INVITE")));
            QVERIFY(!peer.responses(200).last().body.isEmpty());
        } else if (situation == QLatin1String("early outgoing")) {
            call = peer.calls->placeCall(*Uri::parse(u"sip:2001@pbx.example"), true, nullptr);
            // The 180 brings about the early dialog in which the peer can send an UPDATE, while
            // the offer in our INVITE has no answer yet.
            peer.answer(QStringLiteral("INVITE"), 180, QStringLiteral("Ringing"));
        } else {
            // The "ringing" row: the peer's INVITE has been taken in but nobody has accepted the
            // call, so its offer still awaits our answer.
            peer.feed(peer.inviteText());
            call = peer.firstCall();
        }
        QVERIFY(call);
        peer.feed(peer.inDialog(call, QStringLiteral("UPDATE"), sdpType, peerOffer(QStringLiteral("sendonly"), 2)));
        const QList<Message> answers = peer.responses(status, QStringLiteral("UPDATE"));
        QCOMPARE(answers.size(), 1);
        if (status == 500) {
            const int retry = answers.first().header(u"Retry-After").value_or(QString()).toInt();
            QVERIFY(retry >= 0 && retry <= 10);
        }
        QVERIFY(!call->isEnded());
        // There may be no media session at this stage, so the list is checked before its first
        // entry is used. "answer recvonly" would mean that the colliding offer got through to the
        // media.
        QVERIFY(peer.media->sessions.empty() ||
                !peer.media->sessions[0]->operations.contains(QStringLiteral("answer recvonly")));
        // A refresh without an offer crosses nothing: the early dialog takes it too.
        peer.feed(peer.inDialog(call, QStringLiteral("UPDATE")));
        // The count is for UPDATE alone, so the 200 to an INVITE in some of the situations does
        // not disturb it.
        QCOMPARE(peer.responses(200, QStringLiteral("UPDATE")).size(), 1);
        call->hangup();
    }

    void weRefreshByUpdateWhereThePeerTakesIt_data()
    {
        QTest::addColumn<QString>("allow"); // the peer's INVITE's Allow header line
        QTest::addColumn<QString>("method");
        QTest::newRow("the peer allows UPDATE") << "Allow: INVITE, ACK, BYE, CANCEL, UPDATE\n"
                                                << "UPDATE";
        QTest::newRow("the peer's Allow has no UPDATE") << "Allow: INVITE, ACK, BYE, CANCEL\n"
                                                        << "INVITE";
        QTest::newRow("no Allow") << ""
                                  << "INVITE";
    }

    void weRefreshByUpdateWhereThePeerTakesIt()
    {
        QFETCH(QString, allow);
        QFETCH(QString, method);
        Peer peer(DtmfMode::rfc2833, 2s);
        // In the peer's INVITE we are the server side, so "refresher=uas" gives the task of
        // refreshing to us.
        const CallPtr call =
            peer.establishedIncoming(allow + QStringLiteral("Supported: timer\nSession-Expires: 2;refresher=uas\n"));
        QVERIFY(call && call->isEstablished());
        QTRY_VERIFY_WITH_TIMEOUT(!peer.lastRequest(method).method.isEmpty(), 3000);
        const Message refresh = peer.lastRequest(method);
        // Now we send the request, so the same duty reads "uac". Copying "uas" from the INVITE
        // would hand it to the peer.
        QCOMPARE(refresh.header(u"Session-Expires").value_or(QString()), QStringLiteral("2;refresher=uac"));
        QCOMPARE(refresh.contacts.size(), 1);
        QVERIFY(refresh.listValues(u"Supported").contains(QStringLiteral("timer")));
        // An UPDATE refreshes without an offer; a re-INVITE offers what was agreed.
        QCOMPARE(refresh.body.isEmpty(), method == QLatin1String("UPDATE"));
        const int mediaOps = static_cast<int>(peer.media->sessions[0]->operations.size());
        // A re-INVITE made an offer and needs a description in its 200; an UPDATE without one gets
        // an empty body. The peer answers with the SDP already agreed, so the media must stay
        // untouched.
        peer.answer(method, 200, QStringLiteral("OK"),
                    {{QStringLiteral("Session-Expires"), QStringLiteral("2;refresher=uac")}},
                    method == QLatin1String("INVITE") ? peerSdp : QString());
        QCOMPARE(peer.media->sessions[0]->operations.size(), mediaOps);
        // The timer runs again: the next refresh follows.
        QTRY_COMPARE_WITH_TIMEOUT(peer.requests(method).size(), 2, 3000);
        QVERIFY(call->isEstablished());
        call->hangup();
    }

    void anUpdateThePeerRefusesFallsBackToReinvite_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("405") << 405;
        QTest::newRow("501") << 501;
    }

    void anUpdateThePeerRefusesFallsBackToReinvite()
    {
        QFETCH(int, status);
        Peer peer(DtmfMode::rfc2833, 2s);
        const CallPtr call = peer.establishedIncoming(
            QStringLiteral("Allow: INVITE, ACK, BYE, UPDATE\nSupported: timer\nSession-Expires: 2;refresher=uas\n"));
        QTRY_VERIFY_WITH_TIMEOUT(!peer.lastRequest(QStringLiteral("UPDATE")).method.isEmpty(), 3000);
        // The UPDATE is tried alone first. As the call came from the peer, any INVITE in this list
        // would be a re-INVITE of ours.
        QCOMPARE(peer.requests(QStringLiteral("INVITE")).size(), 0);
        peer.answer(QStringLiteral("UPDATE"), status, QStringLiteral("No"));
        // Checked right after the refusal, without waiting: the fallback must not be put off to
        // the next refresh, as the session is already running down.
        QCOMPARE(peer.requests(QStringLiteral("INVITE")).size(), 1);
        QVERIFY(!peer.lastRequest(QStringLiteral("INVITE")).body.isEmpty());
        QVERIFY(call->isEstablished());
        call->hangup();
    }

    void aRefusedRefresh_data()
    {
        QTest::addColumn<QString>("method"); // how we refresh
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("header"); // a header line of the refusal
        QTest::addColumn<bool>("retried");
        // The session is 3 s and the peer wants at least 4, so asking again with 4 can succeed.
        QTest::newRow("UPDATE 422: again with the Min-SE") << "UPDATE" << 422 << "Min-SE: 4" << true;
        QTest::newRow("re-INVITE 422: again with the Min-SE") << "INVITE" << 422 << "Min-SE: 4" << true;
        // A 491 needs no header to be tried again, unlike the 500 without Retry-After further
        // down.
        QTest::newRow("UPDATE 491: again after a wait") << "UPDATE" << 491 << "" << true;
        QTest::newRow("UPDATE 500 Retry-After 0") << "UPDATE" << 500 << "Retry-After: 0" << true;
        QTest::newRow("re-INVITE 503 Retry-After 0") << "INVITE" << 503 << "Retry-After: 0" << true;
        // Waiting 5 s would outlast the 3 s session, so no retry is made and the call is left to
        // end.
        QTest::newRow("503 Retry-After past the expiry") << "UPDATE" << 503 << "Retry-After: 5" << false;
        QTest::newRow("re-INVITE 500 without Retry-After") << "INVITE" << 500 << "" << false;
        QTest::newRow("UPDATE 403") << "UPDATE" << 403 << "" << false;
        // We asked for 3 s already. Repeating the same value could only bring the same refusal, so
        // it is not repeated.
        QTest::newRow("422 asking for no more than we sent") << "UPDATE" << 422 << "Min-SE: 3" << false;
    }

    void aRefusedRefresh()
    {
        // We refresh a 3 s session halfway; without a refresh that goes
        // through, we end it 1 s before it expires (RFC 4028 10).
        QFETCH(QString, method);
        QFETCH(int, status);
        QFETCH(QString, header);
        QFETCH(bool, retried);
        Peer peer(DtmfMode::rfc2833, 3s);
        // The Allow header picks the way we refresh: with UPDATE in it we use that, without it a
        // re-INVITE.
        const QString allow = method == QLatin1String("UPDATE") ? QStringLiteral("Allow: INVITE, ACK, BYE, UPDATE\n")
                                                                : QStringLiteral("Allow: INVITE, ACK, BYE\n");
        const CallPtr call =
            peer.establishedIncoming(allow + QStringLiteral("Supported: timer\nSession-Expires: 3;refresher=uas\n"));
        QVERIFY(call && call->isEstablished());
        QElapsedTimer since;
        since.start();
        QTRY_COMPARE_WITH_TIMEOUT(peer.requests(method).size(), 1, 2500);
        QList<Header> headers;
        // Splits at the first colon: "Min-SE: 4" becomes the name "Min-SE" and the value "4". An
        // empty string adds no header.
        if (!header.isEmpty())
            headers << Header{header.section(QLatin1Char(':'), 0, 0), header.section(QLatin1Char(':'), 1).trimmed()};
        peer.answer(method, status, QStringLiteral("Refused"), headers);
        if (!retried) {
            QTRY_COMPARE_WITH_TIMEOUT(peer.requests(QStringLiteral("BYE")).size(), 1, 2500);
            // The end is due at 3 - 1 = 2 s. The lower bound leaves 200 ms of slack, as the clock
            // starts just after the call is set up; the upper one demands that the BYE goes out
            // before the session expires.
            QVERIFY2(since.elapsed() >= 1800 && since.elapsed() < 3000, qPrintable(QString::number(since.elapsed())));
            QCOMPARE(peer.requests(method).size(), 1);
            QVERIFY(call->isEnded());
            QCOMPARE(peer.lastEvent().state, CallState::ENDED);
            QCOMPARE(peer.lastEvent().cause, QStringLiteral("Session expired"));
            return;
        }
        // The refresh goes out at about 1.5 s and the call would be ended at 2 s, so the retry has
        // to fit in between.
        QTRY_COMPARE_WITH_TIMEOUT(peer.requests(method).size(), 2, 1000);
        const Message again = peer.lastRequest(method);
        const bool raised = status == 422;
        // After a 422 the interval rises to the peer's minimum, 4 s, and Min-SE is sent along.
        // After the other refusals the request asks for 3 s as before, without Min-SE.
        QCOMPARE(again.header(u"Session-Expires").value_or(QString()),
                 raised ? QStringLiteral("4;refresher=uac") : QStringLiteral("3;refresher=uac"));
        QCOMPARE(again.header(u"Min-SE").value_or(QString()), raised ? QStringLiteral("4") : QString());
        // The retry is a new request in the dialog, not a retransmission, so its CSeq number has
        // to grow.
        QVERIFY(again.cseq.number > peer.requests(method).first().cseq.number);
        peer.answer(method, 200, QStringLiteral("OK"),
                    {{QStringLiteral("Session-Expires"),
                      raised ? QStringLiteral("4;refresher=uac") : QStringLiteral("3;refresher=uac")}},
                    method == QLatin1String("INVITE") ? peerSdp : QString());
        // The session runs again from this refresh: past the first one's end.
        testsupport::expectQuietFor(std::chrono::milliseconds(std::max<qint64>(0, 2400 - since.elapsed())));
        // 2.4 s after the start lies beyond the 2 s at which the first session would have been
        // ended, so a call still alive has taken the new interval. If that point has already
        // passed, the wait is cut to 0 rather than going negative.
        QVERIFY2(call->isEstablished(), qPrintable(peer.lastEvent().cause));
        QVERIFY(peer.requests(QStringLiteral("BYE")).isEmpty());
        call->hangup();
    }

    void anUpdateRefreshThatFindsNoDialogEndsTheCall()
    {
        Peer peer(DtmfMode::rfc2833, 2s);
        const CallPtr call = peer.establishedIncoming(
            QStringLiteral("Allow: INVITE, ACK, BYE, UPDATE\nSupported: timer\nSession-Expires: 2;refresher=uas\n"));
        QTRY_VERIFY_WITH_TIMEOUT(!peer.lastRequest(QStringLiteral("UPDATE")).method.isEmpty(), 3000);
        peer.answer(QStringLiteral("UPDATE"), 481, QStringLiteral("Call/Transaction Does Not Exist"));
        // A 481 says that the peer no longer has the dialog, so the call ends at once, without a
        // retry, a re-INVITE or the wait for the expiry. The event carries the peer's status.
        QVERIFY(call->isEnded());
        QCOMPARE(peer.lastEvent().state, CallState::ENDED);
        QCOMPARE(peer.lastEvent().statusCode, 481);
    }

    void methodsWeKnowButDoNotTake_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<int>("status");
        QTest::newRow("SUBSCRIBE") << "SUBSCRIBE" << 405;
        QTest::newRow("PRACK") << "PRACK" << 405;
        QTest::newRow("REFER") << "REFER" << 405;
        QTest::newRow("PUBLISH") << "PUBLISH" << 405;
        // A method we do not know at all gets 501, whereas the known ones above get 405.
        QTest::newRow("a made-up method") << "FROBNICATE" << 501;
    }

    void methodsWeKnowButDoNotTake()
    {
        QFETCH(QString, method);
        QFETCH(int, status);
        Peer peer;
        const CallPtr call = peer.establishedIncoming();
        // The same header lines go with each method, so that SUBSCRIBE has its Event and REFER its
        // Refer-To, and the refusal is about the method rather than a lacking header.
        peer.feed(peer.inDialog(call, method, QStringLiteral("Event: dialog\nRefer-To: <sip:3@pbx.example>\n")));
        const QList<Message> answers = peer.responses(status, method);
        QCOMPARE(answers.size(), 1);
        // RFC 3261 8.2.1: a 405 says what is allowed, UPDATE among it.
        QCOMPARE(answers.first().header(u"Allow").has_value(), status == 405);
        if (status == 405)
            QVERIFY(answers.first().listValues(u"Allow").contains(QStringLiteral("UPDATE")));
        // Refusing a request inside the dialog must not harm the call it arrived in.
        QVERIFY(call->isEstablished());
    }
};

QUORVEL_CORE_TEST_MAIN(TestSipUpdate)
#include "tst_sip_update.moc"
