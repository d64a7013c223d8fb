// DTMF digits that a peer sends by SIP INFO: the bodies read, and a call
// that hands each digit to its media session as the telephone-event the
// media would have given, with the answers to bodies it cannot take.
#include "platform/sip/info_dtmf.h"
#include "tests/sipua/sip_call_peer.h"
#include "tests/support/core_test_main.h"

using namespace sipcallpeer;

// digitBodies() checks the parser alone. infoDigitsReachTheMediaAsTelephoneEvents() sends INFO
// requests through an established call and looks at both the answer and the media session.
class TestSipInfoDtmf final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void digitBodies_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("event"); // -1: no event
        const QString relay = QStringLiteral("application/dtmf-relay");
        const QString dtmf = QStringLiteral("application/dtmf");
        // Events are numbered as in RTP telephone-events: 0 to 9 for the digits, 10 for star, 11
        // for hash, 12 to 15 for A to D, and 16 for flash.
        QTest::newRow("relay digit") << relay << QByteArray("Signal=7\r\nDuration=160\r\n") << 7;
        QTest::newRow("relay star") << relay << QByteArray("Signal=*\r\nDuration=100\r\n") << 10;
        QTest::newRow("relay hash, LF only, blanks") << relay << QByteArray("Duration = 250\nSignal = #\n") << 11;
        QTest::newRow("relay lower-case letter") << relay << QByteArray("signal=d\r\n") << 15;
        // A number of two digits is taken as the event code itself, so 11 means hash and not the
        // digit 1 twice.
        QTest::newRow("relay event code") << relay << QByteArray("Signal=11\r\nDuration=160\r\n") << 11;
        QTest::newRow("relay flash") << relay << QByteArray("Signal=16\r\n") << 16;
        // Parameters after the semicolon and the case of the type must not keep the body from
        // being read.
        QTest::newRow("relay type with parameters, any case")
            << QStringLiteral("Application/DTMF-Relay; charset=utf-8") << QByteArray("Signal=0\r\n") << 0;
        QTest::newRow("relay without a signal") << relay << QByteArray("Duration=160\r\n") << -1;
        // One past flash, the highest code accepted.
        QTest::newRow("relay signal out of range") << relay << QByteArray("Signal=17\r\n") << -1;
        QTest::newRow("relay signal not a tone") << relay << QByteArray("Signal=E\r\n") << -1;
        QTest::newRow("relay empty signal") << relay << QByteArray("Signal=\r\n") << -1;
        QTest::newRow("dtmf digit") << dtmf << QByteArray("5") << 5;
        QTest::newRow("dtmf digit and line end") << dtmf << QByteArray("A\r\n") << 12;
        // The plain body follows the same rule as the relay's Signal: "12" is event code 12, the
        // same event as the letter A above.
        QTest::newRow("dtmf two digits") << dtmf << QByteArray("12") << 12;
        QTest::newRow("dtmf nonsense") << dtmf << QByteArray("hello") << -1;
        // The body would be a good relay body; the type alone rules it out.
        QTest::newRow("another type") << QStringLiteral("text/plain") << QByteArray("Signal=7") << -1;
    }

    void digitBodies()
    {
        QFETCH(QString, type);
        QFETCH(QByteArray, body);
        QFETCH(int, event);
        // -1 can stand for "no event" because the codes start at 0.
        QCOMPARE(infodtmf::digitEvent(type, body).value_or(-1), event);
    }

    void infoDigitsReachTheMediaAsTelephoneEvents_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("operation"); // the media's, "" for none
        QTest::newRow("dtmf-relay") << "application/dtmf-relay"
                                    << "Signal=7\r\nDuration=160\r\n"
                                    << 200 << "telephone-event 7";
        QTest::newRow("dtmf") << "application/dtmf"
                              << "#" << 200 << "telephone-event 11";
        // A type the call does not read gets 415, while a known type with an unreadable body, as
        // in the next row, gets 400. Neither may reach the media.
        QTest::newRow("a body of another type") << "application/media_control+xml"
                                                << "<media_control/>" << 415 << "";
        QTest::newRow("a relay body without a digit") << "application/dtmf-relay"
                                                      << "Duration=160\r\n"
                                                      << 400 << "";
        // An INFO without a body is valid and asks for nothing, so it is answered 200 and the
        // media hears nothing.
        QTest::newRow("no body") << ""
                                 << "" << 200 << "";
    }

    void infoDigitsReachTheMediaAsTelephoneEvents()
    {
        QFETCH(QString, type);
        QFETCH(QString, body);
        QFETCH(int, status);
        QFETCH(QString, operation);
        Peer peer;
        const CallPtr call = peer.establishedIncoming();
        QVERIFY(call && call->isEstablished());
        const auto &media = peer.media->sessions[0];
        // Setting up the call has already logged operations on this session. The count taken here
        // lets mid(ops) below keep just what the INFO added.
        const int ops = static_cast<int>(media->operations.size());
        const QString headers = type.isEmpty() ? QString() : QStringLiteral("Content-Type: %1\n").arg(type);
        peer.feed(peer.inDialog(call, QStringLiteral("INFO"), headers, body));
        // Read straight after feed() with no wait, so the answer has to be sent within it. As the
        // list is filtered by status, a size of 1 checks the code and also that it was sent once.
        const QList<Message> answers = peer.responses(status, QStringLiteral("INFO"));
        QCOMPARE(answers.size(), 1);
        if (status == 415)
            QCOMPARE(answers.first().header(u"Accept").value_or(QString()),
                     QStringLiteral("application/dtmf-relay, application/dtmf"));
        const QStringList added = media->operations.mid(ops);
        // No operation must become an empty list, not a list holding one empty string.
        QCOMPARE(added, operation.isEmpty() ? QStringList() : QStringList{operation});
        // A refused INFO is no reason to end the call.
        QVERIFY(call->isEstablished());
    }
};

QUORVEL_CORE_TEST_MAIN(TestSipInfoDtmf)
#include "tst_sip_info_dtmf.moc"
