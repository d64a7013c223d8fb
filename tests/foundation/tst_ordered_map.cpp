// The insertion-ordered map: its order, an erase by a key that lives in the
// element erased, and an erase that leaves the other elements alone.
#include "app/globals/bus_message.h"
#include "base/ordered_map.h"
#include "tests/support/test_main.h"

namespace {

// A key that counts how often the map hashes it.
struct CountedKey {
    QString text;
    bool operator==(const CountedKey &other) const { return text == other.text; }
};
int hashes = 0;
size_t qHash(const CountedKey &key, size_t seed = 0)
{
    ++hashes;
    return qHash(key.text, seed);
}

struct Record {
    QString id;
    int n = 0;
};

QString keysOf(const OrderedMap<QString, Record> &map)
{
    QStringList keys;
    for (const auto &[key, record] : map)
        keys << key + QLatin1Char('=') + record.id;
    return keys.join(QLatin1Char(' '));
}

} // namespace

class TestOrderedMap final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each step "+k" inserts k, "-k" erases k by the key held in k's own record.
    void steps_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("keys");
        QTest::newRow("insertion order") << "+b +a +c"
                                         << "b=b a=a c=c";
        QTest::newRow("replacing keeps the place") << "+a +b +a"
                                                   << "a=a b=b";
        QTest::newRow("erase the first") << "+a +b +c -a"
                                         << "b=b c=c";
        QTest::newRow("erase the middle") << "+a +b +c -b"
                                          << "a=a c=c";
        QTest::newRow("erase the last") << "+a +b +c -c"
                                        << "a=a b=b";
        QTest::newRow("erased and inserted again goes last") << "+a +b -a +a"
                                                             << "b=b a=a";
        QTest::newRow("erase everything") << "+a +b -b -a"
                                          << "";
    }
    void steps()
    {
        QFETCH(QString, steps);
        QFETCH(QString, keys);
        OrderedMap<QString, Record> map;
        for (const QString &step : steps.split(QLatin1Char(' '))) {
            const QString key = step.mid(1);
            if (step.startsWith(QLatin1Char('+'))) {
                map.insert(key, Record{key});
            } else {
                const Record *held = map.find(key);
                QVERIFY(held);
                QVERIFY(map.erase(held->id));
            }
        }
        QCOMPARE(keysOf(map), keys);
        for (const QString key : {"a", "b", "c"}) {
            QCOMPARE(map.contains(key), keys.contains(key + QLatin1Char('=')));
            if (const Record *r = map.find(key))
                QCOMPARE(r->id, key);
        }
        QCOMPARE(map.size(), std::size_t(keys.isEmpty() ? 0 : keys.count(QLatin1Char(' ')) + 1));
    }

    // Erasing one key touches no other: its cost does not grow with what
    // follows it, and what was found elsewhere stays where it was.
    void eraseLeavesTheOthersAlone()
    {
        OrderedMap<CountedKey, int> map;
        for (int i = 0; i < 1000; ++i)
            map.insert(CountedKey{QString::number(i)}, i);
        const int *last = map.find(CountedKey{QStringLiteral("999")});
        hashes = 0;
        QVERIFY(map.erase(CountedKey{QStringLiteral("0")}));
        // The index itself may move a few neighbours of the erased key; the
        // elements after it are not looked at.
        QVERIFY2(hashes < 20, qPrintable(QString::number(hashes)));
        QCOMPARE(map.find(CountedKey{QStringLiteral("999")}), last);
        QCOMPARE(map.size(), 999u);
        QCOMPARE(map.begin()->first.text, QStringLiteral("1"));
        QVERIFY(!map.erase(CountedKey{QStringLiteral("0")}));
    }

    void copiesAreApart()
    {
        OrderedMap<QString, Record> map;
        map.insert(QStringLiteral("a"), Record{QStringLiteral("a")});
        map.insert(QStringLiteral("b"), Record{QStringLiteral("b")});
        OrderedMap<QString, Record> copy = map;
        copy.find(QStringLiteral("a"))->n = 7;
        QVERIFY(copy.erase(QStringLiteral("b")));
        QCOMPARE(map.find(QStringLiteral("a"))->n, 0);
        QCOMPARE(keysOf(map), QStringLiteral("a=a b=b"));
        QCOMPARE(keysOf(copy), QStringLiteral("a=a"));
        map = copy;
        QCOMPARE(map.find(QStringLiteral("a"))->n, 7);
        QVERIFY(map.find(QStringLiteral("a")) != copy.find(QStringLiteral("a")));
        const OrderedMap<QString, Record> moved = std::move(copy);
        QCOMPARE(moved.find(QStringLiteral("a"))->n, 7);
    }

    // The later of repeated keys wins, and many repeats read in one pass.
    void busMessageRepeatedKeys()
    {
        QStringList pairs{QStringLiteral("action=x")};
        for (int i = 0; i < 4000; ++i)
            pairs << QStringLiteral("k%1=a").arg(i % 2000) << QStringLiteral("k%1=b").arg(i % 2000);
        const BusMessage m = BusMessage::parse(pairs.join(QLatin1Char('&')));
        QCOMPARE(m.pairs().size(), 2001u);
        QCOMPARE(m.value(QStringLiteral("k5")), QStringLiteral("b"));
        QCOMPARE(m.action(), QStringLiteral("x"));
    }
};

QUORVEL_TEST_MAIN(TestOrderedMap)
#include "tst_ordered_map.moc"
