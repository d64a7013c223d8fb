#include "app/zeph_kit_core/components/country_picker/country.h"
#include "tests/support/test_main.h"

namespace {

QStringList names(const QList<Country> &countries)
{
    QStringList list;
    for (const Country &c : countries)
        list << c.name;
    return list;
}

} // namespace

class TestKitCountry final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void table()
    {
        const QList<Country> &all = Country::all();
        QCOMPARE(all.size(), 193);
        QCOMPARE(all.first(), Country("Angola", "AO", "+244"));
        QCOMPARE(all.last(), Country("Zimbabwe", "ZW", "+263"));
        const QStringList list = names(all);
        QCOMPARE(list.indexOf(QStringLiteral("Côte d'Ivoire")), list.indexOf(QStringLiteral("Costa Rica")) + 1);
        QCOMPARE(list.indexOf(QStringLiteral("Croatia")), list.indexOf(QStringLiteral("Côte d'Ivoire")) + 1);
        for (const char *absent : {"Afghanistan", "Albania", "Algeria", "Andorra"})
            QVERIFY2(!list.contains(QString::fromLatin1(absent)), absent);
        for (const char *present : {"Holy See", "Hong Kong", "Palestine, State of", "Republic of Kosovo", "Taiwan"})
            QVERIFY2(list.contains(QString::fromLatin1(present)), present);
        for (const Country &c : all) {
            QVERIFY2(c.code.size() == 2 && c.code == c.code.toUpper(), qPrintable(c.name));
            QVERIFY2(c.dialCode.startsWith(QLatin1Char('+')), qPrintable(c.name));
        }
    }

    void flags_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QList<uint>>("codepoints");
        QTest::newRow("GB") << "GB" << QList<uint>{0x1F1EC, 0x1F1E7};
        QTest::newRow("AO, the first letter") << "AO" << QList<uint>{0x1F1E6, 0x1F1F4};
        QTest::newRow("ZW, the last letter") << "ZW" << QList<uint>{0x1F1FF, 0x1F1FC};
        QTest::newRow("XK, Kosovo") << "XK" << QList<uint>{0x1F1FD, 0x1F1F0};
    }
    void flags()
    {
        QFETCH(QString, code);
        QFETCH(QList<uint>, codepoints);
        QList<uint> got;
        for (char32_t c : Country::flagFor(code).toUcs4())
            got << c;
        QCOMPARE(got, codepoints);
    }

    void search_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("dial code with +") << "+44" << QStringList{"United Kingdom"};
        QTest::newRow("dial code without +, anywhere in it") << "44" << QStringList{"Angola", "United Kingdom"};
        QTest::newRow("shared +1") << "+1"
                                   << QStringList{"Antigua and Barbuda",
                                                  "Bahamas",
                                                  "Barbados",
                                                  "Canada",
                                                  "Dominica",
                                                  "Dominican Republic",
                                                  "Grenada",
                                                  "Jamaica",
                                                  "Saint Kitts and Nevis",
                                                  "Saint Lucia",
                                                  "Saint Vincent and the Grenadines",
                                                  "Trinidad and Tobago",
                                                  "United States of America"};
        QTest::newRow("capitals") << "KOS" << QStringList{"Republic of Kosovo"};
        QTest::newRow("lower case") << "kos" << QStringList{"Republic of Kosovo"};
        QTest::newRow("inside names") << "ger" << QStringList{"Germany", "Niger", "Nigeria"};
        QTest::newRow("names and a code")
            << "us" << QStringList{"Australia", "Austria",   "Belarus", "Brunei Darussalam",
                                   "Cyprus",    "Mauritius", "Russia",  "United States of America"};
        QTest::newRow("by code") << "gb" << QStringList{"United Kingdom"};
        QTest::newRow("plain letter misses the accent") << "cote" << QStringList{};
        QTest::newRow("accented text") << "Côte" << QStringList{"Côte d'Ivoire"};
        QTest::newRow("accented capitals") << "CÔTE" << QStringList{"Côte d'Ivoire"};
        QTest::newRow("nothing matches") << "qqq" << QStringList{};
    }
    void search()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, found);
        QCOMPARE(names(Country::search(Country::all(), text)), found);
    }

    void emptyTextListsAll()
    {
        QCOMPARE(Country::search(Country::all(), QString()), Country::all());
        // Each search starts from the whole table, never from a result.
        const QList<Country> narrowed = Country::search(Country::all(), QStringLiteral("ger"));
        QCOMPARE(narrowed.size(), 3);
        QCOMPARE(Country::search(Country::all(), QStringLiteral("+44")).size(), 1);
    }
};

QUORVEL_TEST_MAIN(TestKitCountry)
#include "tst_kit_country.moc"
