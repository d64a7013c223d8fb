/*
 * Tests the text messages of the app's bus and the stream that carries them. A message is a row of
 * key=value pairs joined by &, written by busMessage and read back by BusMessage::parse; the tests
 * pin the reading, the exact writing, and the trip through both. The stream tests then fix who
 * receives a post: a listener subscribed when it is made and still subscribed when it is
 * delivered, which happens only after post has returned. Each test builds its own stream, and its
 * subscriptions are declared after the variables their listeners write to, so they end first.
 */
#include "app/globals/broadcast_stream.h"
#include "app/globals/bus_message.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_main.h"

#include <QSignalSpy>

using namespace std::chrono_literals;

class TestBus final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected"); // "<none>" when the key is absent
        QTest::addColumn<QString>("action");

        QTest::newRow("plain dial") << "action=dial&number=101&hasvideo=true"
                                    << "number"
                                    << "101"
                                    << "dial";
        QTest::newRow("plus is a blank") << "action=error_message&message=Invalid+extension"
                                         << "message"
                                         << "Invalid extension"
                                         << "error_message";
        // The text is split before it is decoded, so an escaped & or = belongs to the value and
        // starts no new pair.
        QTest::newRow("percent escapes") << "action=x&message=a%26b%3Dc%23d"
                                         << "message"
                                         << "a&b=c#d"
                                         << "x";
        QTest::newRow("utf-8 escape") << "action=x&name=%C3%A9"
                                      << "name"
                                      << "é"
                                      << "x";
        // Two hex digits must follow a percent sign for it to count as an escape; otherwise it
        // stays as written.
        QTest::newRow("bad escape kept") << "action=x&v=100%zz"
                                         << "v"
                                         << "100%zz"
                                         << "x";
        // Everything from the # on is dropped, whole pairs included, so hasvideo is absent and not
        // merely empty.
        QTest::newRow("hash ends the message") << "action=dial&number=12#3&hasvideo=true"
                                               << "hasvideo"
                                               << "<none>"
                                               << "dial";
        QTest::newRow("hash cuts the value") << "action=dial&number=12#3"
                                             << "number"
                                             << "12"
                                             << "dial";
        // action() follows the same rule as get(): the second action replaces the first.
        QTest::newRow("later key wins") << "action=a&action=b"
                                        << "action"
                                        << "b"
                                        << "b";
        // Without an action key, action() gives the word "null" and not an empty string.
        QTest::newRow("no action") << "number=5"
                                   << "number"
                                   << "5"
                                   << "null";
        // A word with no equals sign is a key with an empty value. It is never taken as the
        // action, as the next row shows for "reload".
        QTest::newRow("bare word") << "UPDATE_CHAT_LIST"
                                   << "UPDATE_CHAT_LIST"
                                   << ""
                                   << "null";
        QTest::newRow("reload without action") << "reload"
                                               << "action"
                                               << "<none>"
                                               << "null";
        // Present but empty; the next row has the same key absent. Callers can tell the two apart
        // through get().
        QTest::newRow("empty trailing value") << "action=join&hostname=h&exten_num="
                                              << "exten_num"
                                              << ""
                                              << "join";
        QTest::newRow("key absent") << "action=join&hostname=h"
                                    << "exten_num"
                                    << "<none>"
                                    << "join";
        // Empty pieces between the & signs are skipped, and so is "=x", which has a value but no
        // key.
        QTest::newRow("empty parts skipped") << "&&action=a&&=x&k=v"
                                             << "k"
                                             << "v"
                                             << "a";
        QTest::newRow("first equals splits") << "action=a&k=v=w"
                                             << "k"
                                             << "v=w"
                                             << "a";
        QTest::newRow("empty text") << ""
                                    << "action"
                                    << "<none>"
                                    << "null";
    }

    void parse()
    {
        QFETCH(QString, text);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        QFETCH(QString, action);
        const BusMessage m = BusMessage::parse(text);
        QCOMPARE(m.action(), action);
        if (expected == QLatin1String("<none>")) {
            QVERIFY(!m.get(key).has_value());
        } else {
            // Checked before the value is read, as an empty optional must not be dereferenced.
            QVERIFY(m.get(key).has_value());
            QCOMPARE(*m.get(key), expected);
        }
    }

    // Outside text written through the writer stays one value.
    void writerKeepsValuesWhole_data()
    {
        QTest::addColumn<QString>("value");
        // Written unescaped, this value would add a second action, and since the later key wins
        // the message would turn from dial into x.
        QTest::newRow("ampersand action") << "101&action=x";
        // Unescaped, the # would cut the value to 12; the + would be read as a blank.
        QTest::newRow("hash and plus") << "12#3+4";
        QTest::newRow("percent and equals") << "50%=half";
        QTest::newRow("blank and unicode") << "Zoë O'Neil <sip:1@h>";
        QTest::newRow("empty") << "";
    }

    void writerKeepsValuesWhole()
    {
        QFETCH(QString, value);
        const QString text =
            busMessage(QStringLiteral("dial"),
                       {{QStringLiteral("number"), value}, {QStringLiteral("hasvideo"), QStringLiteral("false")}});
        const BusMessage m = BusMessage::parse(text);
        QCOMPARE(m.action(), QStringLiteral("dial"));
        QCOMPARE(m.value(QStringLiteral("number")), value);
        QCOMPARE(m.value(QStringLiteral("hasvideo")), QStringLiteral("false"));
        // The action and the two given pairs. The lookups above would miss an extra pair split off
        // from a value; the count does not.
        QCOMPARE(int(m.pairs().size()), 3);
    }

    // Pins the exact text: the action first, then the pairs in the order given, and no trailing &
    // when there are none.
    void writerPlainText()
    {
        QCOMPARE(busMessage(QStringLiteral("dial"), {{QStringLiteral("number"), QStringLiteral("101")},
                                                     {QStringLiteral("hasvideo"), QStringLiteral("true")}}),
                 QStringLiteral("action=dial&number=101&hasvideo=true"));
        QCOMPARE(busMessage(QStringLiteral("main_logout")), QStringLiteral("action=main_logout"));
    }

    void deliveryIsLaterAndInOrder()
    {
        BroadcastStream stream;
        QStringList seen;
        auto a = stream.listen([&](const QString &t) { seen << QStringLiteral("a:") + t; });
        auto b = stream.listen([&](const QString &t) { seen << QStringLiteral("b:") + t; });
        stream.post(QStringLiteral("one"));
        stream.post(QStringLiteral("two"));
        QVERIFY(seen.isEmpty()); // never before post returns
        QTRY_COMPARE(seen.size(), 4);
        // Each message goes to all listeners, in the order they subscribed, before the next
        // message is delivered.
        QCOMPARE(seen, (QStringList{"a:one", "b:one", "a:two", "b:two"}));
    }

    // A throw calls that listener's own error handler and stops neither the other listener nor
    // later messages. The count of 2 shows that the thrower stays subscribed: it was called for
    // "y" as well as for "x".
    void throwingListenerIsIsolated()
    {
        BroadcastStream stream;
        QStringList seen;
        int errors = 0;
        auto a = stream.listen([](const QString &) { throw std::runtime_error("boom"); }, [&] { ++errors; });
        auto b = stream.listen([&](const QString &t) { seen << t; });
        stream.post(QStringLiteral("x"));
        stream.post(QStringLiteral("y"));
        QTRY_COMPARE(seen.size(), 2);
        // Can be read at once: the thrower subscribed first, so its turn at "y" came before the
        // one that brought seen to 2.
        QCOMPARE(errors, 2);
        QVERIFY(stream.hasListener());
    }

    // Three posts, of which one arrives. "1" had early and scoped, "2" had early alone, and both
    // subscriptions are gone before delivery. late is in place before anything is delivered, yet
    // gets only "3", the one post made after it subscribed.
    void cancelledAndLateSubscriptions()
    {
        BroadcastStream stream;
        QStringList seen;
        auto early = stream.listen([&](const QString &t) { seen << QStringLiteral("early:") + t; });
        {
            auto scoped = stream.listen([&](const QString &t) { seen << QStringLiteral("scoped:") + t; });
            stream.post(QStringLiteral("1"));
        } // destroyed before delivery: receives nothing
        stream.post(QStringLiteral("2"));
        auto late = stream.listen([&](const QString &t) { seen << QStringLiteral("late:") + t; });
        early.cancel();
        stream.post(QStringLiteral("3"));
        // Delivery keeps the order of posting, so a wrongly delivered "1" or "2" would stand
        // before "3" and the lists would never match.
        QTRY_COMPARE(seen, QStringList{"late:3"});
        QVERIFY(!early);
        QVERIFY(late);
    }

    // The listener joins before the event loop has run, so a post merely held back would reach it.
    // Being there at the time of the post is what counts.
    void postWithoutListenersIsLost()
    {
        BroadcastStream stream;
        QVERIFY(!stream.hasListener());
        stream.post(QStringLiteral("lost"));
        QStringList seen;
        auto s = stream.listen([&](const QString &t) { seen << t; });
        // An absence can't be polled for as QTRY_COMPARE does, so a late delivery is given 20 ms
        // to show up.
        testsupport::expectQuietFor(20ms);
        QVERIFY(seen.isEmpty());
    }
};

QUORVEL_TEST_MAIN(TestBus)
#include "tst_bus.moc"
