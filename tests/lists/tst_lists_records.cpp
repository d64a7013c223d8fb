// The call record, its duration text, the picture addresses, the list cut and
// the simulator's paging of call records: no network.
#include "app/models/myPhone/pbxCDRModel.h"
#include "app/utils/pictureAddress.h"
#include "app/utils/textCut.h"
#include "sim/pbx/pbx_call_records.h"
#include "tests/support/test_main.h"

// Checks conversions and the simulator's paging by calling them directly, without widgets or a
// server. Where a slot has a partner ending in _data, Qt Test runs it once per row, and the row's
// columns arrive through QFETCH. The picture tests set environment variables just before they
// build an address, and these stay set for the rest of the process, so each such test must set the
// ones it relies on.
class TestListsRecords final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cdrRow_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<bool>("reads");
        QTest::addColumn<QString>("expected"); // src|dst|duration|disposition|video|src_name|dst_username
        // The duration comes as the text "65" and billsec as the number 60; both forms must read.
        // The flag true becomes 1 in the joined result.
        QTest::newRow("full") << R"({"calldate":"2024-01-02 03:04:05","clid":"x","src":"101","dst":"202",)"
                                 R"("duration":"65","billsec":60,"disposition":"ANSWERED","uniqueid":"u",)"
                                 R"("isvideocall":true,"imageurl":"","src_username":"ann","src_name":"Ann",)"
                                 R"("dst_username":"bob","dst_name":"Bob"})"
                              << true << "101|202|65|ANSWERED|1|Ann|bob";
        // Here the forms are swapped, with billsec as text. The missing names give empty strings
        // and the missing flag gives 0, hence the two bars at the end of "0||".
        QTest::newRow("numbers as numbers, names absent")
            << R"({"calldate":"2024-01-02 03:04:05","src":101,"dst":202,"duration":7,"billsec":"7",)"
               R"("disposition":"NO ANSWER"})"
            << true << "101|202|7|NO ANSWER|0||";
        QTest::newRow("billsec not an integer fails the row")
            << R"({"calldate":"d","src":"1","dst":"2","duration":1,"billsec":"soon","disposition":"A"})" << false << "";
        // A fraction must not be rounded or cut to 1: the entire row is refused.
        QTest::newRow("duration a float fails the row")
            << R"({"calldate":"d","src":"1","dst":"2","duration":1.5,"billsec":1,"disposition":"A"})" << false << "";
        // A flag that is present must be a boolean. Only its absence counts as false, as the row
        // without names shows.
        QTest::newRow("video flag of the wrong kind")
            << R"({"calldate":"d","src":"1","dst":"2","duration":1,"billsec":1,"isvideocall":"yes"})" << false << "";
        QTest::newRow("not an object") << R"([1,2])" << false << "";
    }

    void cdrRow()
    {
        QFETCH(QString, row);
        QFETCH(bool, reads);
        QFETCH(QString, expected);
        // A bad row is reported by an exception, from parseJson or fromJson alike. Both ways out
        // check "reads", so a row that wrongly passes and one that wrongly fails each get their
        // own message.
        try {
            const PBXCDRModel r = PBXCDRModel::fromJson(parseJson(row.toUtf8()));
            QVERIFY2(reads, "the row should have failed");
            const QString got = QStringList{r.src,
                                            r.dst,
                                            QString::number(r.duration),
                                            r.disposition,
                                            QString::number(r.isvideocall),
                                            r.src_name,
                                            r.dst_username}
                                    .join(QLatin1Char('|'));
            QCOMPARE(got, expected);
        } catch (const std::exception &) {
            QVERIFY2(!reads, "the row should have read");
        }
    }

    void duration_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        // Units that are zero are left out, so zero seconds gives no text at all.
        QTest::newRow("zero") << qint64(0) << "";
        QTest::newRow("seconds") << qint64(59) << "59sec";
        // 3725 = 1 * 3600 + 2 * 60 + 5.
        QTest::newRow("one hour two minutes five seconds") << qint64(3725) << "1hr 2min 5sec";
        // The blank belongs to the day, hour and minute parts, not to the gap between parts. With
        // nothing after it, it stays at the end.
        QTest::newRow("a whole day keeps its blank") << qint64(86400) << "1d ";
        // 90030 = 86400 + 3600 + 30; the minutes are zero and leave no trace between hour and
        // seconds.
        QTest::newRow("day, hour, seconds") << qint64(90030) << "1d 1hr 30sec";
        QTest::newRow("minutes only") << qint64(120) << "2min ";
        QTest::newRow("three days") << qint64(3 * 86400 + 61) << "3d 1min 1sec";
    }

    void duration()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(displayDuration(seconds), text);
    }

    // A user name or number is one path segment: nothing in it leaves "/images/".
    void pictureAddresses_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("path");
        QTest::newRow("plain user") << "user"
                                    << "ann"
                                    << "/images/ann.png";
        // The dots may stay as they are: with each slash sent as %2F, ".." is no segment of its
        // own and can't step up a directory.
        QTest::newRow("user with a path") << "user"
                                          << "../admin/x"
                                          << "/images/..%2Fadmin%2Fx.png";
        // Left bare, "?" would start a query and "#" a fragment, and ".png" would no longer end
        // the path.
        QTest::newRow("user with query and fragment") << "user"
                                                      << "a?b=c#d"
                                                      << "/images/a%3Fb%3Dc%23d.png";
        QTest::newRow("user with a blank") << "user"
                                           << "Ann B"
                                           << "/images/Ann%20B.png";
        QTest::newRow("plain number") << "exten"
                                      << "101"
                                      << "/images/exten-101.png";
        QTest::newRow("number with slash and hash") << "exten"
                                                    << "1/2#3"
                                                    << "/images/exten-1%2F2%233.png";
    }

    void pictureAddresses()
    {
        QFETCH(QString, kind);
        QFETCH(QString, value);
        QFETCH(QString, path);
        // The user's address starts with this URL as given. The extension's address is built from
        // the host passed in and the port variable, so the two kinds expect different bases.
        qputenv("QUORVEL_UPLOADS_URL", "https://uploads.test:8443");
        qputenv("QUORVEL_PBX_PORT", "8180");
        const QString address = kind == QLatin1String("user")
                                    ? pictureAddress::ofUser(value)
                                    : pictureAddress::ofExtension(QStringLiteral("127.0.0.7"), value);
        const QString base = kind == QLatin1String("user") ? QStringLiteral("https://uploads.test:8443")
                                                           : QStringLiteral("https://127.0.0.7:8180");
        QCOMPARE(address, base + path);
        const QUrl url(address);
        // The encoded form is needed: by default path() decodes, which would turn %2F back into a
        // slash and hide the very difference tested here.
        QCOMPARE(url.path(QUrl::FullyEncoded), path);
        QVERIFY(!url.hasQuery());
        QVERIFY(!url.hasFragment());
    }

    void pictureAddressOfBadHost()
    {
        // A slash and a question mark can't be part of a host name. The answer is an empty string,
        // not an address that points somewhere else.
        QCOMPARE(pictureAddress::ofExtension(QStringLiteral("evil.test/x?"), QStringLiteral("101")), QString());
        qputenv("QUORVEL_UPLOADS_URL", "https://uploads.test");
        QCOMPARE(pictureAddress::noImage(), QStringLiteral("https://uploads.test/images/no-image-profile.jpg"));
    }

    void cutForList()
    {
        // The leading :: is needed because this slot has the same name as the free function and
        // would hide it. Exactly 50 characters pass unchanged; 51 become the first 50 plus three
        // dots, 53 in all.
        QCOMPARE(::cutForList(QString(50, QLatin1Char('a'))), QString(50, QLatin1Char('a')));
        QCOMPARE(::cutForList(QString(51, QLatin1Char('b'))), QString(50, QLatin1Char('b')) + QStringLiteral("..."));
    }

    // The simulator's call records: the groups and the paging of "ALL".
    void simulatedCallRecords()
    {
        // A fixed time in UTC makes the dates predictable. Records run from newest to oldest, so
        // index 1 lies one minute before noon.
        const QDateTime newest = QDateTime(QDate(2026, 5, 1), QTime(12, 0), Qt::UTC);
        const std::vector<Json> records = sim::pbx::sampleCallRecords(10000, QStringLiteral("101"), newest);
        QCOMPARE(records.size(), 10000u);
        QCOMPARE(dumpJson(records[1]["calldate"]), dumpJson(Json("2026-05-01 11:59:00")));

        // Without a page number this group gives one batch, limited by the last argument, and
        // carries no total.
        const Json recent = sim::pbx::answerCallRecords(records, {{"type", "CDR_MORE"}, {"g", "RECENTS"}}, 50);
        QCOMPARE(recent["data"].size(), 50u);
        QVERIFY(!recent.contains("total"));
        const Json missed = sim::pbx::answerCallRecords(records, {{"type", "CDR_MORE"}, {"g", "MISSED"}}, 50);
        QCOMPARE(missed["data"].size(), 50u);
        for (const Json &r : missed["data"])
            QVERIFY(r["disposition"] != "ANSWERED");
        // Pages count from 1. 10000 records at 50 a page make 200 pages, and page 200 starts at
        // index 199 * 50 = 9950, so its entry 49 is record 9999, the oldest.
        const Json last =
            sim::pbx::answerCallRecords(records, {{"type", "CDR_MORE"}, {"pagenum", 200}, {"g", "ALL"}}, 50);
        // Dumped values keep their kind: the number 10000 and the text "10000" would differ.
        QCOMPARE(dumpJson(last["total"]), dumpJson(Json(10000)));
        QCOMPARE(dumpJson(last["pagecount"]), dumpJson(Json(200)));
        QCOMPARE(dumpJson(last["pagenum"]), dumpJson(Json(200)));
        QCOMPARE(last["data"].size(), 50u);
        QCOMPARE(dumpJson(last["data"][49]["uniqueid"]), dumpJson(records[9999]["uniqueid"]));
        // With no records there are no pages either, although page 1 was asked for; the division
        // must not round up to one.
        const Json none = sim::pbx::answerCallRecords({}, {{"type", "CDR_MORE"}, {"pagenum", 1}, {"g", "ALL"}}, 50);
        QCOMPARE(dumpJson(none["total"]), dumpJson(Json(0)));
        QCOMPARE(dumpJson(none["pagecount"]), dumpJson(Json(0)));
    }
};

QUORVEL_TEST_MAIN(TestListsRecords)
#include "tst_lists_records.moc"
