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
    // Each level takes 6 bytes, five to open and one to close, and "null" takes 4: depth 2 gives
    // {"a":{"a":null}}, 2 * 6 + 4 = 16 bytes.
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
    // The innermost list is already one level, so the loop starts at 1 and wraps from the inside
    // out: lists(3) goes round twice, [] to [[]] to [[[]]], which prints as listsText(3).
    Json value = Json::array();
    for (int i = 1; i < depth; ++i) {
        Json outer = Json::array();
        outer.push_back(std::move(value));
        value = std::move(outer);
    }
    return value;
}

// Only the deepest object uses innermostKey; the ones around it use "a". objects(2, "password",
// "x") is {"a":{"password":"x"}}, and with the defaults the result prints as objectsText(depth).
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

// Slots ending in _data fill a table, and Qt Test runs the slot of the same name once for each
// row. The reader's tests come first, then the printers', then those for hiding secrets in
// received text.
class TestJsonDepth final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parse_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("read");
        QTest::addColumn<bool>("tooDeep");
        // The bound is inclusive and the same for lists and objects: kMaxJsonDepth levels are
        // read, one more is refused. The row names spell the number out, so they have to follow a
        // change of the constant.
        QTest::newRow("64 lists") << listsText(kMaxJsonDepth) << true << false;
        QTest::newRow("64 objects") << objectsText(kMaxJsonDepth) << true << false;
        QTest::newRow("65 lists") << listsText(kMaxJsonDepth + 1) << false << true;
        QTest::newRow("65 objects") << objectsText(kMaxJsonDepth + 1) << false << true;
        QTest::newRow("a million lists") << listsText(kMillion) << false << true;
        QTest::newRow("a million objects") << objectsText(kMillion) << false << true;
        // This text is broken as well as deep, and it must be reported as too deep: the reader has
        // to stop on the way down, not at the missing end.
        QTest::newRow("a million lists never closed") << QByteArray(kMillion, '[') << false << true;
        QTest::newRow("deep inside a valid record")
            << QByteArray(R"({"type":"PING","data":)") + listsText(kMillion) + "}" << false << true;
        // Depth has to be counted from the parsed structure; counting bracket bytes would refuse
        // this valid record, which is one level deep.
        QTest::newRow("brackets in a text are no nesting")
            << QByteArray("{\"data\":\"") + listsText(kMillion) + "\"}" << true << false;
        // Broken but shallow: refused with the flag false, so a caller can tell the two failures
        // apart.
        QTest::newRow("not JSON") << QByteArray("[[1,") << false << false;
    }
    void parse()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, read);
        QFETCH(bool, tooDeep);
        // Starts as the opposite of what is expected, so the row fails if the reader leaves the
        // flag unwritten, on success as well.
        bool deep = !tooDeep;
        const Json value = parseJsonOrDiscarded(text, &deep);
        QCOMPARE(!value.is_discarded(), read);
        QCOMPARE(deep, tooDeep);
        if (read) {
            // The texts in the table that can be read are already compact, so printing the parsed
            // value must give back the same bytes.
            QCOMPARE(dumpJson(parseJson(text)), text);
        } else {
            // The throwing form uses one exception type for both failures, too deep and broken.
            QVERIFY_THROWS_EXCEPTION(JsonReadError, (void)parseJson(text));
        }
    }

    // The list at data.items is handed out element by element, in order,
    // and left as nulls; a list anywhere else stays in the value.
    void takingList_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("handed"); // "index:element"
        QTest::addColumn<QByteArray>("value");   // what the parse gives, compact
        // Each element arrives whole, with its own nesting, and leaves a null behind, so the list
        // keeps its length of 4. The members before and after the list are untouched.
        QTest::newRow("elements of every kind")
            << QByteArray(R"({"statusCode":200,"data":{"total":3,"items":[{"a":[1]},2,[3,{"b":4}],null],"n":1}})")
            << QStringList{R"(0:{"a":[1]})", "1:2", R"(2:[3,{"b":4}])", "3:null"}
            << QByteArray(R"({"statusCode":200,"data":{"total":3,"items":[null,null,null,null],"n":1}})");
        QTest::newRow("empty list") << QByteArray(R"({"data":{"items":[]}})") << QStringList{}
                                    << QByteArray(R"({"data":{"items":[]}})");
        // The index counts within one list, not over the whole text. Both lists are handed out,
        // but the later key replaces the earlier one, so the value ends with a single null.
        QTest::newRow("a second list starts again at 0")
            << QByteArray(R"({"data":{"items":[1],"items":[2]}})") << QStringList{"0:1", "0:2"}
            << QByteArray(R"({"data":{"items":[null]}})");
        // The path is matched from the top: other.items and data.x.items stay as they are, and
        // leaving x must not lose the place inside data.
        QTest::newRow("after another member of that name")
            << QByteArray(R"({"other":{"items":[1]},"data":{"x":{"items":[2]},"items":[5]}})") << QStringList{"0:5"}
            << QByteArray(R"({"other":{"items":[1]},"data":{"x":{"items":[2]},"items":[null]}})");
        QTest::newRow("items at the top")
            << QByteArray(R"({"items":[1]})") << QStringList{} << QByteArray(R"({"items":[1]})");
        // A list between data and items breaks the path, so nothing is handed out.
        QTest::newRow("data is a list") << QByteArray(R"({"data":[{"items":[1]}]})") << QStringList{}
                                        << QByteArray(R"({"data":[{"items":[1]}]})");
        QTest::newRow("items is no list") << QByteArray(R"({"data":{"items":{"a":1}}})") << QStringList{}
                                          << QByteArray(R"({"data":{"items":{"a":1}}})");
        QTest::newRow("a list at the top")
            << QByteArray(R"([{"data":{"items":[1]}}])") << QStringList{} << QByteArray(R"([{"data":{"items":[1]}}])");
    }
    void takingList()
    {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, handed);
        QFETCH(QByteArray, value);
        QStringList seen;
        // The element is printed inside the callback, because its place in the result is null
        // afterwards.
        const Json parsed = parseJsonTakingList(text, "data", "items", [&seen](Json &element, std::size_t index) {
            seen << QString::number(index) + QLatin1Char(':') + QString::fromUtf8(dumpJson(element));
        });
        QCOMPARE(seen, handed);
        QCOMPARE(dumpJson(parsed), value);
    }

    // The bound and the refusal of a broken text hold inside the list too,
    // after elements were handed out.
    void takingListRefuses_data()
    {
        QTest::addColumn<QByteArray>("text");
        // The 1 before the deep part is a finished element, so the callback has run by the time
        // the refusal comes.
        QTest::newRow("deep element") << QByteArray(R"({"data":{"items":[1,)") + listsText(kMillion) + "]}}";
        // The two objects and the items list make 3 levels; kMaxJsonDepth - 2 = 62 more give 65,
        // one over the bound.
        QTest::newRow("65 deep") << QByteArray(R"({"data":{"items":[1,)") + listsText(kMaxJsonDepth - 2) + "]}}";
        // The list itself closes properly; the text breaks off after it, when both elements are
        // already out.
        QTest::newRow("broken after the list") << QByteArray(R"({"data":{"items":[1,2]},)");
    }
    void takingListRefuses()
    {
        QFETCH(QByteArray, text);
        int handed = 0;
        QVERIFY_THROWS_EXCEPTION(
            JsonReadError,
            (void)parseJsonTakingList(text, "data", "items", [&handed](Json &, std::size_t) { ++handed; }));
        // Elements handed out before the refusal are not taken back, so a caller has to cope with
        // part of a list followed by an exception.
        QVERIFY(handed >= 1);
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
        // In the library's call, -1 means no indentation, false leaves é unescaped, and replace
        // writes the replacement character for bad UTF-8 where the default would throw.
        QCOMPARE(dumpJson(value),
                 QByteArray::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace)));
    }

    void dumpReplacesBadUtf8()
    {
        Json value = Json::object();
        // The bytes 0xff and 0xfe never occur in valid UTF-8. One sits in the key and one in the
        // value, so both places are checked.
        value["k\xff"] = std::string("v\xfe");
        QCOMPARE(dumpJson(value),
                 QByteArray::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace)));
    }

    // A value built in code may nest at any depth; every printer writes it.
    void printersOfDeepValues()
    {
        // Far beyond kMaxJsonDepth, so parseJson could not supply this value; it has to be built
        // in code.
        const Json deepLists = lists(kDeepInCode);
        QCOMPARE(dumpJson(deepLists), listsText(kDeepInCode));
        QCOMPARE(jr::toText(deepLists), QString::fromLatin1(listsText(kDeepInCode)));
        QCOMPARE(redact::jsonText(deepLists), QString::fromLatin1(listsText(kDeepInCode)));

        const Json deepObjects = objects(kDeepInCode);
        QCOMPARE(dumpJson(deepObjects), objectsText(kDeepInCode));
        QCOMPARE(redact::jsonText(deepObjects), QString::fromLatin1(objectsText(kDeepInCode)));

        const QString hidden = redact::jsonText(objects(kDeepInCode, "password", "pw-not-shown"));
        // The innermost object's own closing brace is part of the literal, which leaves
        // kDeepInCode - 1 braces for the objects around it.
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
        // Text that does not parse and is not too deep passes through unchanged.
        QTest::newRow("not JSON as it came") << "hello"
                                             << "hello";
        // The whole text is replaced, although the password stands before the deep part: without a
        // parsed value there is no member to mask.
        QTest::newRow("too deep") << QString::fromLatin1(QByteArray(R"({"password":"pw","a":)") + listsText(kMillion) +
                                                         "}")
                                  << "(JSON nested too deeply, not shown)";
        // A string that itself holds JSON is read in turn. 100 lists are over the bound, so only
        // that string is replaced and the record around it is still shown.
        QTest::newRow("too deep inside a text")
            << QString::fromStdString(
                   Json{{"type", "X"},
                        {"data", (QByteArray(R"({"password":"pw","a":)") + listsText(100) + "}").toStdString()}}
                       .dump())
            << "{\"type\":\"X\",\"data\":\"(JSON nested too deeply, not shown)\"}";
        // The inner record is masked and then written back as a string, so its quotes are escaped
        // again; n keeps its value.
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
