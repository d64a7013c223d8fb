// Readers of the directory, chat and drive records, and the relative-time text.
#include "app/models/QvInboxModel.h"
#include "app/models/directoryModel.h"
#include "app/models/fileModel.h"
#include "app/models/myContact/contactPhoneModel.h"
#include "app/models/myContact/typeAheadContactPhoneModel.h"
#include "app/models/myPhone/moreExtensionsModel.h"
#include "app/models/myPhone/moreQvUsersModel.h"
#include "app/models/myPhone/sipChannelModel.h"
#include "app/models/myPhone/sipRoleModel.h"
#include "app/models/myPhone/typeAheadContactModel.h"
#include "app/models/myPhone/typeAheadExtensionModel.h"
#include "app/models/qvContactModel.h"
#include "app/models/qvMessageModel.h"
#include "app/utils/timeAgo.h"
#include "base/console.h"
#include "tests/support/test_main.h"

namespace {

// Every caller passes a literal that has to be well-formed JSON. Parsing runs inside the
// expression under test, so in the exception checks only valid text guarantees that the refusal
// comes from the record reader.
Json js(const char *text)
{
    return Json::parse(text);
}

} // namespace

// Qt Test runs the private slots as tests, and a slot whose name ends in _data fills the table for
// the slot of the same name, matched by column name. The readers fall into two groups: strict ones
// refuse a wrong type with JsonReadError, while lenient ones turn values into text or print a
// console line and carry on. The tests share no fields, so each one can be run alone.
class TestRecords final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Name, photo and ai are compared only when ok is true. In the failing rows they are fillers,
    // since the reader throws before any comparison.
    void extension_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("photo");
        QTest::addColumn<bool>("ai");

        // An empty name counts as missing, so the display name steps in.
        QTest::newRow("displayname when name empty")
            << R"({"number":"101","name":"","displayname":"Front desk"})" << true << "Front desk"
            << "" << false;
        // The last fallback is the number itself: with neither name present, "101" becomes the
        // name.
        QTest::newRow("number when no names") << R"({"number":"101"})" << true << "101"
                                              << "" << false;
        QTest::newRow("name wins") << R"({"number":"101","name":"Ann","displayname":"Front desk"})" << true << "Ann"
                                   << "" << false;
        // The display name has the wrong type here, yet the record is accepted. The fallback must
        // therefore be consulted only once the name turns out empty.
        QTest::newRow("displayname unread when name set")
            << R"({"number":"101","name":"Ann","displayname":5})" << true << "Ann"
            << "" << false;
        // The photo has the same kind of fallback, from an empty photo to imageUrl. The expected
        // name "1" comes from the number.
        QTest::newRow("imageUrl when photo empty")
            << R"({"number":"1","photo":"","imageUrl":"http://p"})" << true << "1"
            << "http://p" << false;
        QTest::newRow("photo wins") << R"({"number":"1","photo":"http://a","imageUrl":"http://p"})" << true << "1"
                                    << "http://a" << false;
        // Only the text "1" switches the flag on. The number 1 and the boolean true in the next
        // two rows read as false, without a refusal.
        QTest::newRow("ai text 1") << R"({"number":"1","aienabled":"1"})" << true << "1"
                                   << "" << true;
        QTest::newRow("ai number 1") << R"({"number":"1","aienabled":1})" << true << "1"
                                     << "" << false;
        QTest::newRow("ai true") << R"({"number":"1","aienabled":true})" << true << "1"
                                 << "" << false;
        // An explicit null is treated like an absent key, not like a wrong type. The name ends up
        // empty because the number it would fall back to is empty too.
        QTest::newRow("nulls keep defaults") << R"({"number":null,"status":null,"isblocked":null})" << true << ""
                                             << "" << false;
        QTest::newRow("number as a number fails") << R"({"number":101})" << false << ""
                                                  << "" << false;
        // The text "true" is not converted to a boolean; the whole record is refused.
        QTest::newRow("isblocked as text fails") << R"({"number":"1","isblocked":"true"})" << false << ""
                                                 << "" << false;
        QTest::newRow("id must be text") << R"({"number":"1","id":7})" << false << ""
                                         << "" << false;
        QTest::newRow("hostname must be text") << R"({"number":"1","hostname":true})" << false << ""
                                               << "" << false;
        QTest::newRow("not an object") << R"([1])" << false << ""
                                       << "" << false;
    }
    // One body serves both kinds of row: returning normally is an error when ok is false, and a
    // JsonReadError is an error when ok is true. An exception of another type is not caught, so it
    // cannot pass for a refusal.
    void extension()
    {
        QFETCH(QString, json);
        QFETCH(bool, ok);
        QFETCH(QString, name);
        QFETCH(QString, photo);
        QFETCH(bool, ai);
        try {
            const ExtensionModel e = ExtensionModel::fromJson(Json::parse(json.toStdString()));
            QVERIFY2(ok, "the reader should have failed");
            QCOMPARE(e.name, name);
            QCOMPARE(e.photo, photo);
            QCOMPARE(e.aienabled, ai);
            // None of the rows mention these two members, so each accepted record must start them
            // at zero and false.
            QCOMPARE(e.redialCount, 0);
            QCOMPARE(e.onHold, false);
        } catch (const JsonReadError &) {
            QVERIFY2(!ok, "the reader failed");
        }
    }

    // Building a record from a bare number skips the name fallback of fromJson: the name stays
    // empty instead of repeating "5551234".
    void extensionWithoutJson()
    {
        const ExtensionModel e(QStringLiteral("5551234"));
        QCOMPARE(e.number, QStringLiteral("5551234"));
        QCOMPARE(e.name, QString());
        QVERIFY(!e.isReachable());
    }

    // Both counts are required and must be numbers, while items may be left out and then gives an
    // empty page.
    void extensionPages()
    {
        const auto page = MoreExtensionsModel::fromJson(js(R"({"total":0,"page_num":1})"));
        QVERIFY(page.items.empty());
        QVERIFY_THROWS_EXCEPTION(JsonReadError, MoreExtensionsModel::fromJson(js(R"({"total":0})")));
        QVERIFY_THROWS_EXCEPTION(JsonReadError, MoreExtensionsModel::fromJson(js(R"({"total":"1","page_num":1})")));
        // One bad element fails the whole page.
        QVERIFY_THROWS_EXCEPTION(
            JsonReadError,
            MoreExtensionsModel::fromJson(js(R"({"total":2,"page_num":1,"items":[{"number":"1"},{"number":2}]})")));
        const auto two = MoreExtensionsModel::fromJson(
            js(R"({"total":2,"page_num":1,"items":[{"number":"1"},{"number":"2","status":"Reachable"}]})"));
        // A failed QCOMPARE leaves the test function, so checking the size first keeps the index
        // on the next line in range.
        QCOMPARE(two.items.size(), 2u);
        QVERIFY(two.items[1].isReachable());
    }

    // A page read while its answer is parsed gives what the whole parsed page
    // gives: the same records, or the same refusal.
    void extensionPagesReadWhileParsed_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::newRow("two") << QByteArray(R"({"total":2,"page_num":1,"items":[{"number":"1"},)"
                                           R"({"number":"2","displayname":"B","status":"Reachable"}]})");
        QTest::newRow("no items") << QByteArray(R"({"total":0,"page_num":1})");
        QTest::newRow("null items") << QByteArray(R"({"total":0,"page_num":1,"items":null})");
        QTest::newRow("empty items") << QByteArray(R"({"items":[],"total":0,"page_num":1})");
        // Key order in an object is free, so elements can arrive before total and page_num are
        // known. The reader has to hold them until the counts can be checked.
        QTest::newRow("items before the counts") << QByteArray(R"({"items":[{"number":"7"}],"total":1,"page_num":1})");
        QTest::newRow("bad element") << QByteArray(R"({"total":2,"page_num":1,"items":[{"number":"1"},{"number":2}]})");
        QTest::newRow("element no object") << QByteArray(R"({"total":1,"page_num":1,"items":[3]})");
        // This page has two faults. Both ways of reading must report the same one, because the
        // message text is compared as well.
        QTest::newRow("bad element, no total") << QByteArray(R"({"page_num":1,"items":[{"number":2}]})");
        QTest::newRow("items no list") << QByteArray(R"({"total":1,"page_num":1,"items":{"number":"1"}})");
        // With a repeated key the later list counts. The reader must drop what it took from the
        // first one, including the refusal caused by number 2, and end with just "9".
        QTest::newRow("second items wins")
            << QByteArray(R"({"total":1,"page_num":1,"items":[{"number":2}],"items":[{"number":"9"}]})");
        // Here the later value is null, so the record already taken from the list must not
        // survive.
        QTest::newRow("list then null") << QByteArray(
            R"({"total":1,"page_num":1,"items":[{"number":"1"}],"items":null})");
        QTest::newRow("page no object") << QByteArray(R"([1])");
    }
    // Reads one page twice, once from the fully parsed answer and once element by element during
    // parsing, and requires equal outcomes.
    void extensionPagesReadWhileParsed()
    {
        QFETCH(QByteArray, page);
        // The page is wrapped under "data" because the list-taking parser is told to look for
        // "items" inside that key.
        const QByteArray answer = QByteArray(R"({"statusCode":200,"data":)") + page + "}";
        // Reduces a read to comparable text: one number/name/status entry per record, or a single
        // "refused: " entry with the message. The row "two" gives "1/1/" and "2/B/Reachable".
        const auto outcome = [](const std::function<MoreExtensionsModel()> &read) {
            try {
                QStringList out;
                // The loop binds to a member of the temporary page, which keeps the whole page
                // alive until the loop ends.
                for (const ExtensionModel &e : read().items)
                    out << e.number + QLatin1Char('/') + e.name + QLatin1Char('/') + e.status;
                return out;
            } catch (const JsonReadError &e) {
                return QStringList{QStringLiteral("refused: ") + QString::fromUtf8(e.what())};
            }
        };
        const QStringList whole = outcome([&] { return MoreExtensionsModel::fromJson(parseJson(answer)["data"]); });
        // The reader gathers elements through the callback, which holds it by reference, so it has
        // to be declared before the parse and outlive it.
        MoreExtensionsModel::Reader reader;
        const Json parsed = parseJsonTakingList(
            answer, "data", "items", [&reader](Json &element, std::size_t index) { reader.take(element, index); });
        // The page is asked for after parsing has finished, when all elements have been handed
        // over. Refusals must surface from this call, since take runs outside the lambda that
        // catches them.
        QCOMPARE(outcome([&] { return reader.page(parsed["data"]); }), whole);
    }

    // Each row is applied to a page numbered 100, 101, 101, with all statuses set to "old".
    void presence_data()
    {
        QTest::addColumn<QString>("report");
        QTest::addColumn<QString>("first");  // status of the first item numbered 101 afterwards
        QTest::addColumn<QString>("second"); // status of the second item numbered 101
        QTest::addColumn<bool>("printed");   // "91: " printed

        // The report may carry its Aor as a number or as text; 101 and "101" both match the item
        // numbered "101".
        QTest::newRow("number aor") << R"({"Aor":101,"Contactstatus":"Reachable"})"
                                    << "Reachable"
                                    << "old" << false;
        QTest::newRow("text aor") << R"({"Aor":"101","Contactstatus":"Unavailable"})"
                                  << "Unavailable"
                                  << "old" << false;
        QTest::newRow("unknown number") << R"({"Aor":"999","Contactstatus":"Reachable"})"
                                        << "old"
                                        << "old" << false;
        // A missing status still overwrites the old one, with the four-letter text "null".
        QTest::newRow("no status") << R"({"Aor":"101"})"
                                   << "null"
                                   << "old" << false;
        QTest::newRow("no aor") << R"({"Contactstatus":"Reachable"})"
                                << "old"
                                << "old" << false;
        // A report that is not an object changes nothing and throws nothing; the sign of it is the
        // printed line.
        QTest::newRow("not an object") << R"("101")"
                                       << "old"
                                       << "old" << true;
    }
    // The number 101 appears twice on purpose: an update stops at the first match, so the second
    // such item keeps "old" in every row.
    void presence()
    {
        QFETCH(QString, report);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, printed);
        MoreExtensionsModel page;
        for (const char *n : {"100", "101", "101"}) {
            ExtensionModel e{QString::fromLatin1(n)};
            e.status = QStringLiteral("old");
            page.items.push_back(e);
        }
        // The capture has to exist before the update, or the line it looks for would already have
        // been printed.
        console::Capture capture;
        page.updateStatus(Json::parse(report.toStdString()));
        QCOMPARE(page.items[0].status, QStringLiteral("old"));
        QCOMPARE(page.items[1].status, first);
        QCOMPARE(page.items[2].status, second);
        QCOMPARE(capture.contains(QStringLiteral("91: ")), printed);

        // A report for a page without items must neither fail nor add an entry.
        MoreExtensionsModel empty;
        empty.updateStatus(Json::parse(report.toStdString()));
        QVERIFY(empty.items.empty());
    }

    // This reader is lenient about types but exact about keys: the number 201 becomes "201" and
    // null becomes empty text.
    void channel()
    {
        const auto c = SipChannelModel::fromJson(js(
            R"({"Calleridnum":201,"Channel":"PJSIP/201-1","channelstate":"Up","Connectedlinenum":null,"Context":"x"})"));
        QCOMPARE(c.calleridnum, QStringLiteral("201"));
        QCOMPARE(c.channel, QStringLiteral("PJSIP/201-1"));
        QCOMPARE(c.channelstate, QString()); // lower-case spelling is not recognised
        QCOMPARE(c.connectedlinenum, QString());
        QCOMPARE(c.context, QStringLiteral("x"));
    }

    // The extens column holds how many extensions the user should end up with, not their numbers.
    void user_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("blocked");
        QTest::addColumn<int>("extens");

        // The blocked flag is derived from the text in blockedby: empty means not blocked, and
        // "admin" in the next row means blocked. A number there is refused.
        QTest::newRow("empty blockedby") << R"({"username":"u","blockedby":""})" << true << false << 0;
        QTest::newRow("blocked") << R"({"username":"u","blockedby":"admin"})" << true << true << 0;
        QTest::newRow("blockedby number fails") << R"({"username":"u","blockedby":3})" << false << false << 0;
        QTest::newRow("two extensions") << R"({"username":"u","extens":["201","202"]})" << true << false << 2;
        // The list must hold text. Unlike the lenient readers, this one does not turn 201 into
        // "201".
        QTest::newRow("extension numbers fail") << R"({"username":"u","extens":[201]})" << false << false << 0;
        QTest::newRow("extens not a list") << R"({"username":"u","extens":"201"})" << false << false << 0;
        QTest::newRow("missed as text fails") << R"({"username":"u","missed":"3"})" << false << false << 0;
        QTest::newRow("status must be an integer") << R"({"username":"u","status":"1"})" << false << false << 0;
        QTest::newRow("email must be text") << R"({"username":"u","email":1})" << false << false << 0;
        // This row shows that whole numbers are accepted. The values themselves are not compared
        // in user(); the page test below checks missed.
        QTest::newRow("counts") << R"({"username":"u","missed":3,"unreadmessages":4,"status":1})" << true << false << 0;
    }
    void user()
    {
        QFETCH(QString, json);
        QFETCH(bool, ok);
        QFETCH(bool, blocked);
        QFETCH(int, extens);
        try {
            const QvUserModel u = QvUserModel::fromJson(QStringLiteral("h"), Json::parse(json.toStdString()));
            QVERIFY2(ok, "the reader should have failed");
            QCOMPARE(u.isblocked, blocked);
            QCOMPARE(int(u.extens.size()), extens);
            // The list gives bare numbers, and each one also becomes the name, so "201" is named
            // "201". The plain ExtensionModel constructor would leave that name empty.
            for (const ExtensionModel &e : u.extens) {
                QCOMPARE(e.name, e.number);
                QCOMPARE(e.status, QString());
            }
        } catch (const JsonReadError &) {
            QVERIFY2(!ok, "the reader failed");
        }
    }

    // A page number of 0 is accepted, but a page without total is refused even though its items
    // are absent too.
    void userPagesAndRoles()
    {
        const auto page = MoreQvUsersModel::fromJson(
            QStringLiteral("h"), js(R"({"total":1,"page_num":0,"items":[{"username":"ann","missed":2}]})"));
        QCOMPARE(page.items.size(), 1u);
        QCOMPARE(page.items[0].missed, qint64(2));
        QVERIFY_THROWS_EXCEPTION(JsonReadError,
                                 MoreQvUsersModel::fromJson(QStringLiteral("h"), js(R"({"page_num":0})")));

        // The position of each role is part of what is checked, as is the split between the shown
        // name "Admin" and the lower-case id "admin".
        const auto roles = SipRoleModel::roles();
        QCOMPARE(roles.size(), 4u);
        QCOMPARE(roles[2].name, QStringLiteral("Admin"));
        QCOMPARE(roles[2].id, QStringLiteral("admin"));
        QCOMPARE(roles[3].id, QStringLiteral("guest"));
    }

    // These readers convert instead of refusing: 7 becomes "7", true becomes "true" and null
    // becomes empty. An absent name stays empty, with no fallback to the extension.
    void lenientRecords()
    {
        const auto c = TypeAheadContactModel::fromJson(js(R"({"username":7,"name":true,"info":null})"));
        QCOMPARE(c.username, QStringLiteral("7"));
        QCOMPARE(c.name, QStringLiteral("true"));
        QCOMPARE(c.info, QString());
        const auto e = TypeAheadExtensionModel::fromJson(js(R"({"extension":101})"));
        QCOMPARE(e.extension, QStringLiteral("101"));
        QCOMPARE(e.name, QString());

        const auto p =
            ContactPhoneModel::fromJson(js(R"({"info":"i","photo":"p","username":"u","name":"n","number":5})"));
        QCOMPARE(p.number, QStringLiteral("5"));
        // Comparing bytes also fixes the key order, which differs from the order in the input. The
        // number goes out as the text "5", though it came in as a number.
        QCOMPARE(dumpJson(p.toJson()),
                 QByteArray(R"({"number":"5","name":"n","username":"u","photo":"p","info":"i"})"));
        const TypeAheadContactPhoneModel row(p);
        QCOMPARE(row.number, QStringLiteral("5"));
        QCOMPARE(row.name, QStringLiteral("n"));
    }

    // An entry is one's own when id equals from. The contact made from it is always the other
    // side: to and toname for an own entry, from and fromname otherwise.
    void inbox()
    {
        const auto mine = QvInboxModel::fromJson(js(R"({"id":"ann","from":"ann","to":"bob","toname":"Bob"})"));
        QVERIFY(mine.isMine());
        // Absent keys do not all read alike: a missing fromname gives empty text, while a missing
        // message gives the text "null".
        QCOMPARE(mine.fromname, QString());
        QCOMPARE(mine.message, QStringLiteral("null"));
        const QvContactModel peer = QvContactModel::fromInbox(mine);
        QCOMPARE(peer.to, QStringLiteral("bob"));
        QCOMPARE(peer.name, QStringLiteral("Bob"));
        QCOMPARE(peer.photo, QString());

        // The id is a number and from is text, yet they match, so the comparison has to work on
        // converted text.
        const auto numbered = QvInboxModel::fromJson(js(R"({"id":7,"from":"7","fromname":"Seven"})"));
        QVERIFY(numbered.isMine());
        const auto other = QvInboxModel::fromJson(js(R"({"id":"ann","from":"carl","fromname":"Carl","to":"ann"})"));
        QVERIFY(!other.isMine());
        QCOMPARE(QvContactModel::fromInbox(other).to, QStringLiteral("carl"));
        QCOMPARE(QvContactModel::fromInbox(other).name, QStringLiteral("Carl"));

        // For a contact picked from suggestions, the username takes the place of the address in
        // to.
        TypeAheadContactModel pick;
        pick.username = QStringLiteral("dan");
        pick.name = QStringLiteral("Dan");
        pick.photo = QStringLiteral("http://d");
        const QvContactModel picked = QvContactModel::fromTypeAhead(pick);
        QCOMPARE(picked.to, QStringLiteral("dan"));
        QCOMPARE(picked.photo, QStringLiteral("http://d"));
    }

    // Ownership here compares inboxid with from. The null attachment reads as empty, whereas the
    // absent message and created read as the text "null".
    void messages()
    {
        const auto m = QvMessageModel::fromJson(js(R"({"inboxid":"ann","from":"ann","attachment":null})"));
        QCOMPARE(m.attachment, QString());
        QCOMPARE(m.message, QStringLiteral("null"));
        QCOMPARE(m.created, QStringLiteral("null"));
        QVERIFY(m.isMine());
        QVERIFY(!QvMessageModel::fromJson(js(R"({"inboxid":"ann","from":"bob"})")).isMine());
    }

    // A bad field does not throw out of this reader. The size given as text stays 0 and a line is
    // printed, while the id and content type are kept.
    void driveRecords()
    {
        console::Capture capture;
        const auto f =
            FileModel::fromJson(js(R"({"id":5,"name":"a.png","url":"u","content_type":"image","size":"100"})"));
        QCOMPARE(f.id, QStringLiteral("5"));
        QCOMPARE(f.content_type, QStringLiteral("image"));
        QCOMPARE(f.size, qint64(0));
        QVERIFY(capture.contains(QStringLiteral("230: ex: ")));
        // Clearing drops the line from the failed read, so the check for no output covers just the
        // good one.
        capture.clear();
        QCOMPARE(FileModel::fromJson(js(R"({"size":2048})")).size, qint64(2048));
        QVERIFY(capture.lines().isEmpty());
        // Even an array in place of the object yields a default record plus the printed line.
        QCOMPARE(FileModel::fromJson(js("[]")).name, QString());
        QVERIFY(capture.contains(QStringLiteral("230: ex: ")));

        DirectoryModel dir = DirectoryModel::images();
        // The byte comparison pins both the preset values and the order in which the keys are
        // written.
        QCOMPARE(
            dumpJson(dir.toJson()),
            QByteArray(
                R"({"id":"","name":"Images","path":"/images","parent_path":"/","content_type":"image","size":0,"count":0})"));
        dir.size = 2048;
        dir.count = 12;
        QVERIFY(dir.toJson()["size"] == Json(2048));
        QVERIFY(dir.toJson()["count"] == Json(12));
    }

    // Most rows sit on either side of a change of unit. Amounts are rounded down: 119 s is 1.98
    // minutes and reads "1 minute ago".
    void timeAgo_data()
    {
        QTest::addColumn<qint64>("secondsAgo");
        QTest::addColumn<QString>("text");
        const qint64 m = 60, h = 3600, d = 86400;
        QTest::newRow("0 s") << qint64(0) << "Just now";
        QTest::newRow("2 s") << qint64(2) << "Just now";
        QTest::newRow("3 s") << qint64(3) << "3 seconds ago";
        QTest::newRow("59 s") << qint64(59) << "59 seconds ago";
        QTest::newRow("60 s") << m << "1 minute ago";
        QTest::newRow("119 s") << qint64(119) << "1 minute ago";
        QTest::newRow("120 s") << 2 * m << "2 minutes ago";
        QTest::newRow("3599 s") << qint64(3599) << "59 minutes ago";
        QTest::newRow("1 h") << h << "1 hour ago";
        QTest::newRow("23 h 59 m") << 23 * h + 59 * m << "23 hours ago";
        QTest::newRow("24 h") << d << "1 day ago";
        // 47 hours is 1.96 days, so it still counts as one whole day; the plural starts at exactly
        // 48 hours.
        QTest::newRow("47 h") << 47 * h << "1 day ago";
        QTest::newRow("48 h") << 2 * d << "2 days ago";
        QTest::newRow("6 d 23 h") << 6 * d + 23 * h << "6 days ago";
        QTest::newRow("7 d") << 7 * d << "1 week ago";
        // Eight full days still read as one week. By ten days, as timeAgoDate shows, the text has
        // become a date.
        QTest::newRow("8 d 23 h") << 8 * d + 23 * h << "1 week ago";
        QTest::newRow("1 h in the future") << -h << "Just now";
        // A distance of 20 days would be long enough for a date if its sign were ignored, so
        // future times must be recognised first.
        QTest::newRow("20 d in the future") << -20 * d << "Just now";
    }
    void timeAgo()
    {
        QFETCH(qint64, secondsAgo);
        QFETCH(QString, text);
        // Passing a fixed moment keeps the rows independent of the real clock. Shifting by whole
        // seconds preserves the 250 ms on both sides, so the difference is exact; a negative
        // secondsAgo lands in the future.
        const QDateTime now = QDateTime::fromString(QStringLiteral("2025-03-20T12:00:00.250Z"), Qt::ISODateWithMs);
        QCOMPARE(TimeAgo::timeAgoSinceDateUTC(now.addSecs(-secondsAgo), now), text);
    }

    // The date puts the month first. The time uses a 12-hour clock without padding or a
    // morning/afternoon mark: 15:07:09 gives "3:7:9", and both midnight and noon show 12.
    void timeAgoDate_data()
    {
        QTest::addColumn<QTime>("local");
        QTest::addColumn<QString>("text");
        QTest::newRow("just after midnight") << QTime(0, 5, 9) << "03/04/2025 12:5:9";
        QTest::newRow("afternoon") << QTime(15, 7, 9) << "03/04/2025 3:7:9";
        QTest::newRow("noon") << QTime(12, 0, 0) << "03/04/2025 12:0:0";
        QTest::newRow("morning") << QTime(9, 30, 45) << "03/04/2025 9:30:45";
    }
    void timeAgoDate()
    {
        QFETCH(QTime, local);
        QFETCH(QString, text);
        // The time is built as local and handed over as UTC, so the expected text holds in any
        // time zone only if the function converts back to local time.
        const QDateTime time(QDate(2025, 3, 4), local, Qt::LocalTime);
        // Ten days is past the range worded in weeks, which brings out the date form.
        QCOMPARE(TimeAgo::timeAgoSinceDateUTC(time.toUTC(), time.toUTC().addSecs(10 * 86400)), text);
        QCOMPARE(TimeAgo::timeAgoSinceDateUTC(time), text); // long ago against the real clock
    }
};

// The class uses Q_OBJECT inside a .cpp file, so the generated moc file has to be included below,
// after the class definition. Without it the meta-object that Qt Test uses to find the slots would
// be undefined.
QUORVEL_TEST_MAIN(TestRecords)
#include "tst_join_records.moc"
