// The one reader of outside JSON refuses deep nesting, and the printers write
// any value without recursion: a text of a million nested lists is one
// small frame, which a recursive reader or printer cannot survive.
#include "app/globals/redact.h"
#include "base/json_read.h"
#include "tests/support/test_main.h"

namespace {

constexpr int kMillion = 1000000;
// Far deeper than any stack takes a recursion to: a printer that recursed would die.
constexpr int kDeepInCode = 100000;

// depth nested lists, "[[...]]", as text.
QByteArray listsText(int depth)
{
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

// depth nested objects {"a":{"a":...{"a":null}}}, as text.
QByteArray objectsText(int depth)
{
    QByteArray text;
    text.reserve(depth * 6 + 4);
    for (int i = 0; i < depth; ++i)
        text += "{\"a\":";
    text += "null";
    text += QByteArray(depth, '}');
    return text;
}

// The same values built in code (moved, never copied: a copy recurses).
Json lists(int depth)
{
    Json value = Json::array();
    for (int i = 1; i < depth; ++i) {
        Json outer = Json::array();
        outer.push_back(std::move(value));
        value = std::move(outer);
    }
    return value;
}

Json objects(int depth, const char *innermostKey = "a", Json innermost = nullptr)
{
    Json value = Json::object();
    value[innermostKey] = std::move(innermost);
    for (int i = 1; i < depth; ++i) {
        Json outer = Json::object();
        outer["a"] = std::move(value);
        value = std::move(outer);
    }
    return value;
}

} // namespace

class TestJsonDepth final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parse_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("read");
        QTest::addColumn<bool>("tooDeep");
        QTest::newRow("64 lists") << listsText(kMaxJsonDepth) << true << false;
        QTest::newRow("64 objects") << objectsText(kMaxJsonDepth) << true << false;
        QTest::newRow("65 lists") << listsText(kMaxJsonDepth + 1) << false << true;
        QTest::newRow("65 objects") << objectsText(kMaxJsonDepth + 1) << false << true;
        QTest::newRow("a million lists") << listsText(kMillion) << false << true;
        QTest::newRow("a million objects") << objectsText(kMillion) << false << true;
        QTest::newRow("a million lists never closed") << QByteArray(kMillion, '[') << false << true;
        QTest::newRow("deep inside a valid record")
            << QByteArray(R"({"type":"PING","data":)") + listsText(kMillion) + "}" << false << true;
        QTest::newRow("brackets in a text are no nesting")
            << QByteArray("{\"data\":\"") + listsText(kMillion) + "\"}" << true << false;
        QTest::newRow("not JSON") << QByteArray("[[1,") << false << false;
    }
    void parse()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, read);
        QFETCH(bool, tooDeep);
        bool deep = !tooDeep;
        const Json value = parseJsonOrDiscarded(text, &deep);
        QCOMPARE(!value.is_discarded(), read);
        QCOMPARE(deep, tooDeep);
        if (read) {
            QCOMPARE(dumpJson(parseJson(text)), text);
        } else {
            QVERIFY_THROWS_EXCEPTION(JsonReadError, (void)parseJson(text));
        }
    }

    // The compact text is nlohmann's own, byte for byte, for what the app writes.
    void dumpMatchesTheLibrary_data()
    {
        QTest::addColumn<QByteArray>("text");
        for (const char *t : {R"(null)", R"(0.0)", R"(-12)", R"(1.5e300)", "\"a\\\"b\\\\c\\n\\u0001é\"", R"([])",
                              R"({})", R"([[],{},[{}]])", R"({"b":1,"a":[true,false,null],"c":{"d":"x","e":[1,2.5]}})",
                              R"([1,[2,[3,[4]]],"5"])", R"({"":{"":""}})"})
            QTest::newRow(t) << QByteArray(t);
    }
    void dumpMatchesTheLibrary()
    {
        QFETCH(QByteArray, text);
        const Json value = parseJson(text);
        QCOMPARE(dumpJson(value),
                 QByteArray::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace)));
    }

    void dumpReplacesBadUtf8()
    {
        Json value = Json::object();
        value["k\xff"] = std::string("v\xfe");
        QCOMPARE(dumpJson(value),
                 QByteArray::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace)));
    }

    // A value built in code may nest at any depth; every printer writes it.
    void printersOfDeepValues()
    {
        const Json deepLists = lists(kDeepInCode);
        QCOMPARE(dumpJson(deepLists), listsText(kDeepInCode));
        QCOMPARE(jr::toText(deepLists), QString::fromLatin1(listsText(kDeepInCode)));
        QCOMPARE(redact::jsonText(deepLists), QString::fromLatin1(listsText(kDeepInCode)));

        const Json deepObjects = objects(kDeepInCode);
        QCOMPARE(dumpJson(deepObjects), objectsText(kDeepInCode));
        QCOMPARE(redact::jsonText(deepObjects), QString::fromLatin1(objectsText(kDeepInCode)));

        const QString hidden = redact::jsonText(objects(kDeepInCode, "password", "pw-not-shown"));
        QVERIFY(hidden.endsWith(QStringLiteral("{\"password\":\"***\"}") + QString(kDeepInCode - 1, QLatin1Char('}'))));
        QVERIFY(!hidden.contains(QStringLiteral("pw-not-shown")));
    }

    // A received text too deep to read is not printed: a secret could be in it.
    void redactedReceivedText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("a record") << R"({"type":"X","password":"pw"})"
                                  << R"({"type":"X","password":"***"})";
        QTest::newRow("not JSON as it came") << "hello"
                                             << "hello";
        QTest::newRow("too deep") << QString::fromLatin1(QByteArray(R"({"password":"pw","a":)") + listsText(kMillion) +
                                                         "}")
                                  << "(JSON nested too deeply, not shown)";
        QTest::newRow("too deep inside a text")
            << QString::fromStdString(
                   Json{{"type", "X"},
                        {"data", (QByteArray(R"({"password":"pw","a":)") + listsText(100) + "}").toStdString()}}
                       .dump())
            << "{\"type\":\"X\",\"data\":\"(JSON nested too deeply, not shown)\"}";
        QTest::newRow("a record inside a text")
            << QString::fromStdString(Json{{"data", R"({"token":"t","n":1})"}}.dump())
            << "{\"data\":\"{\\\"token\\\":\\\"***\\\",\\\"n\\\":1}\"}";
    }
    void redactedReceivedText()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(redact::text(text), shown);
    }
};

QUORVEL_TEST_MAIN(TestJsonDepth)
#include "tst_json_depth.moc"
