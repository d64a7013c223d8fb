// The call records page against a simulated PBX holding 10,000 records, over TLS.
#include "app/globals/bus_actions.h"
#include "app/globals/bus_message.h"
#include "app/globals/common.h"
#include "app/globals/globals.h"
#include "app/globals/logger.h"
#include "app/models/myPhone/extensionModel.h"
#include "app/models/myPhone/moreQvUsersModel.h"
#include "app/models/sip/sipJoinModel.h"
#include "app/models/sip/sipModel.h"
#include "app/ui/components/phoneGlyph.h"
#include "app/widgets/myPhone/keypadWidget.h"
#include "app/widgets/myPhone/pbxCDRPage.h"
#include "app/zeph_kit_core/components/material_glyph.h"
#include "app/zeph_kit_core/helper/navigation_service.h"
#include "app/zeph_kit_core/screens/empty_screens/empty_line.h"
#include "app/zeph_kit_core/theme/kit_theme.h"
#include "sim/pbx/pbx_call_log.h"
#include "sim/pbx/pbx_call_records.h"
#include "tests/kit1/kit_test_util.h"
#include "tests/lists/listsFixture.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_main.h"

#include <QAbstractButton>
#include <QLabel>

using namespace std::chrono_literals;
using liststest::waitFor;

namespace {

// Builds one call record as the PBX stores it. The date and the id are the same for each record,
// and billsec equals duration, so records differ only in their parties, disposition, length and
// video flag.
Json record(const char *src, const char *dst, const char *disposition, int duration, bool video,
            const char *srcName = "", const char *dstName = "")
{
    return Json::object({{"calldate", "2026-01-01 10:00:00"},
                         {"clid", ""},
                         {"src", src},
                         {"dst", dst},
                         {"duration", duration},
                         {"billsec", duration},
                         {"disposition", disposition},
                         {"uniqueid", "u"},
                         {"isvideocall", video},
                         {"imageurl", ""},
                         {"src_username", ""},
                         {"src_name", srcName},
                         {"dst_username", ""},
                         {"dst_name", dstName}});
}

} // namespace

// Each test gets its own simulator, filled by init(). A test first changes the records or the
// answer delays, then calls open(), because the page starts its first load without being asked.
// After that it taps or posts bus messages and waits with settled() for the running total of
// CDR_MORE requests.
class TestListsCdr final : public QObject {
    Q_OBJECT

    std::unique_ptr<liststest::ListsFixture> _f;
    // Turns null by itself when the page is destroyed, so nothing has to clear it between tests.
    QPointer<PBXCDRPage> _page;

    sim::PbxServer *a() { return _f->pbx->a; }
    // Counts since the start of the test, not since the last tap; the expected numbers in the
    // tests are therefore running totals.
    std::size_t cdrRequests() { return a()->receivedOfType(QStringLiteral("CDR_MORE")).size(); }

    void open()
    {
        // The join and account are selected before the page exists, so its first load finds them
        // in Globals.
        _f->addJoin(a(), true);
        _page = new PBXCDRPage(QStringLiteral("101"));
        _f->show(_page, QSize(600, 800));
    }

    bool settled(std::size_t requests)
    {
        // Both halves are needed. The count alone holds as soon as a request arrives, before its
        // rows are in, and an idle page alone may mean that the load has not begun.
        return waitFor([&] { return cdrRequests() >= requests && !_page->isBusy(); });
    }

private Q_SLOTS:
    void init()
    {
        _f = std::make_unique<liststest::ListsFixture>();
        QVERIFY(_f->start());
        // The records are made for 101, the extension the page is opened with. Tests that need
        // other data replace them before open().
        a()->cdr = sim::pbx::sampleCallRecords(10000, QStringLiteral("101"), QDateTime::currentDateTimeUtc());
    }

    void cleanup()
    {
        // The problems are read while the simulator still exists, and the fixture is gone before
        // the check, so a failing check cannot skip the teardown.
        const QStringList problems = _f->problems();
        _f.reset();
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    // The three request shapes; the simulator refuses any other (problems()).
    void requestShapes()
    {
        open();
        QVERIFY(settled(1));
        // A page holds 50 rows, the unit behind the page numbers checked below.
        QCOMPARE(_page->rows().size(), 50u);
        kittest::tap(_page->tabButton(PBXCDRPage::missed));
        QVERIFY(settled(2));
        kittest::tap(_page->tabButton(PBXCDRPage::all));
        QVERIFY(settled(3));
        const auto sent = a()->receivedOfType(QStringLiteral("CDR_MORE"));
        // Compared as whole text, so an extra or missing key fails too: the Recents request
        // carries neither q nor pagenum, while the All request carries both.
        QCOMPARE(
            QString::fromUtf8(dumpJson(sent[0])),
            QStringLiteral(R"({"type":"CDR_MORE","username":"ann","sessionid":"session-SECRET-4711","g":"RECENTS"})"));
        QCOMPARE(dumpJson(sent[1]["g"]), dumpJson(Json("MISSED")));
        QCOMPARE(
            QString::fromUtf8(dumpJson(sent[2])),
            QStringLiteral(
                R"({"type":"CDR_MORE","username":"ann","sessionid":"session-SECRET-4711","q":"","pagenum":1,"g":"ALL"})"));
        QCOMPARE(_page->total(), 10000);
        // 10,000 records at 50 a page make 200 pages.
        QCOMPARE(_page->pageCount(), 200);
    }

    // "All" is paged by its arrows: forward, forward, back.
    void pagingThroughAll()
    {
        open();
        QVERIFY(settled(1));
        kittest::tap(_page->tabButton(PBXCDRPage::all));
        QVERIFY(settled(2));
        QVERIFY(!_page->backArrow());
        QVERIFY(_page->forwardArrow());
        // Request 1 was Recents and request 2 was page 1 of All, so page n comes with request n +
        // 1: page 2 with the third, page 4 with the fifth.
        for (int page = 2; page <= 4; ++page) {
            _page->forwardArrow()->click();
            QVERIFY(settled(std::size_t(page + 1)));
            QCOMPARE(_page->pageNumber(), page);
            QCOMPARE(_page->rows().size(), 50u);
            // The first row shows that the right slice arrived, not just 50 rows: page 3 must
            // begin with record (3 - 1) * 50 = 100.
            QCOMPARE(_page->rows()[0].calldate,
                     qs(a()->cdr[std::size_t(page - 1) * 50]["calldate"].get<std::string>()));
        }
        QVERIFY(_page->backArrow());
        _page->backArrow()->click();
        QVERIFY(settled(6));
        QCOMPARE(_page->pageNumber(), 3);
        // mid(1) drops the Recents request, which has no page number and would read as <absent>.
        QCOMPARE(liststest::valuesOf(*a(), QStringLiteral("CDR_MORE"), "pagenum").mid(1),
                 (QStringList{"1", "2", "3", "4", "3"}));

        // The last page has no forward arrow.
        a()->cdr.resize(120);
        // Tapping the tab that is already open loads it again from page 1. The 120 records now
        // make pages of 50, 50 and 20, so two steps forward reach the last one.
        kittest::tap(_page->tabButton(PBXCDRPage::all));
        QVERIFY(settled(7));
        _page->forwardArrow()->click();
        QVERIFY(settled(8));
        _page->forwardArrow()->click();
        QVERIFY(settled(9));
        QCOMPARE(_page->pageNumber(), 3);
        QCOMPARE(_page->rows().size(), 20u);
        QVERIFY(!_page->forwardArrow());
        QVERIFY(_page->backArrow());
    }

    void reloadDuringALoadIsIgnored()
    {
        // Only the record requests are slow. The ping before them is answered at once, so the page
        // is known to be waiting for its rows when the reload is posted.
        a()->answerDelay = [](const Json &request) {
            return request.value("type", std::string()) == "CDR_MORE" ? 500ms : 0ms;
        };
        open();
        // Waits for the request to arrive rather than for settled(), because the test needs the
        // load still running.
        QVERIFY(waitFor([&] { return cdrRequests() == 1; }));
        QVERIFY(_page->isBusy());
        Globals::app().mainStreamController.post(busMessage(BusAction::reload_cdr));
        // Lets the bus message be delivered while the 500 ms answer is still outstanding.
        testsupport::expectQuietFor(50ms);
        QVERIFY(settled(1));
        // A reload that had been queued instead of dropped would start after the load ended; this
        // pause would let it show up in the count.
        testsupport::expectQuietFor(100ms);
        QCOMPARE(cdrRequests(), 1u);
        // Once idle it reloads, and logs that it did.
        Globals::app().mainStreamController.post(busMessage(BusAction::reload_cdr));
        QVERIFY(settled(2));
        QVERIFY(Logger::logs.back().message.contains(QLatin1String("reload_cdr")));
    }

    // A tab tap during a load wins over the load it interrupts.
    void tabTapWinsOverTheRunningLoad()
    {
        // Recents answers after 600 ms and Missed at once, so the older load finishes last, which
        // is the order that could overwrite the newer rows.
        a()->answerDelay = [](const Json &request) {
            return request.value("g", std::string()) == "RECENTS" ? 600ms : 0ms;
        };
        open();
        QVERIFY(waitFor([&] { return cdrRequests() == 1; }));
        kittest::tap(_page->tabButton(PBXCDRPage::missed));
        // The page must be idle with the Missed rows although the Recents answer is still on its
        // way.
        QVERIFY(waitFor([&] { return cdrRequests() == 2 && !_page->isBusy(); }));
        // Longer than the 600 ms delay, so the late answer has had its chance to arrive before the
        // tab and rows are checked.
        testsupport::expectQuietFor(800ms);
        QCOMPARE(_page->tabIndex(), int(PBXCDRPage::missed));
        for (const PBXCDRModel &r : _page->rows())
            QVERIFY(!r.isAnswered());
    }

    // Each empty tab says so in one painted line; rows put the line away.
    void noRecords()
    {
        // Emptied before open(), so the first load already finds nothing.
        a()->cdr.clear();
        open();
        QVERIFY(settled(1));
        QCOMPARE(_page->emptyLine()->text(), QStringLiteral("No recent calls"));
        // The text alone could be right on a line that is hidden or covered, so the painted result
        // is checked as well.
        QVERIFY(kittest::countPaintedBy(_page, _page->emptyLine(), QStringLiteral("cdr_empty_recent")) > 100);
        kittest::tap(_page->tabButton(PBXCDRPage::missed));
        QVERIFY(settled(2));
        QCOMPARE(_page->emptyLine()->text(), QStringLiteral("No missed calls"));
        QVERIFY(kittest::countPaintedBy(_page, _page->emptyLine(), QStringLiteral("cdr_empty_missed")) > 100);
        kittest::tap(_page->tabButton(PBXCDRPage::all));
        QVERIFY(settled(3));
        // With no records there is neither a page before nor one after, so both arrows must be
        // missing.
        QCOMPARE(_page->total(), 0);
        QVERIFY(_page->rows().empty());
        QVERIFY(_page->rowCards().isEmpty());
        QVERIFY(!_page->backArrow());
        QVERIFY(!_page->forwardArrow());
        QCOMPARE(_page->emptyLine()->text(), QStringLiteral("No calls"));
        QVERIFY(kittest::countPaintedBy(_page, _page->emptyLine(), QStringLiteral("cdr_empty_all")) > 100);

        // Records appear only now, after the All tab was empty, so the line has to be put away by
        // a load and not by a fresh page.
        a()->cdr = sim::pbx::sampleCallRecords(3, QStringLiteral("101"), QDateTime::currentDateTimeUtc());
        kittest::tap(_page->tabButton(PBXCDRPage::recent));
        QVERIFY(settled(4));
        QVERIFY(!_page->rows().empty());
        QVERIFY(!_page->emptyLine()->isVisible());
    }

    // A Missed load that fails keeps its rows; one that succeeds empty empties them.
    void failedMissedLoadKeepsRows()
    {
        open();
        QVERIFY(settled(1));
        kittest::tap(_page->tabButton(PBXCDRPage::missed));
        QVERIFY(settled(2));
        QCOMPARE(_page->rows().size(), 50u);
        // Counts every call to the host's /api, pings included. A load that gets past its ping
        // adds two, and one that stops there adds one.
        const auto apiCalls = [&] { return _f->pbx->sim->log().count(a()->host(), QStringLiteral("/api")); };

        // The PBX answers the ping and then 500.
        int before = apiCalls();
        // The two canned answers are used up in order: the first serves the ping, the second the
        // record request behind it.
        a()->http().answerOnce("POST", QStringLiteral("/api"), sim::Response::json({{"statusCode", 200}}));
        a()->http().answerOnce("POST", QStringLiteral("/api"), sim::Response::json(Json::object(), 500));
        Globals::app().mainStreamController.post(busMessage(BusAction::reload));
        QVERIFY(waitFor([&] { return apiCalls() == before + 2 && !_page->isBusy(); }));
        QCOMPARE(_page->rows().size(), 50u);

        // The ping fails: the snack, and the rows stay.
        before = apiCalls();
        // One canned answer is enough here, since a failed ping ends the load before any records
        // are asked for.
        a()->http().answerOnce("POST", QStringLiteral("/api"), sim::Response::json(Json::object(), 503));
        Globals::app().mainStreamController.post(busMessage(BusAction::reload));
        // The snack carries the status code when the host answered; a host that cannot be reached
        // gives the text without a number.
        QVERIFY(waitFor([&] { return _f->snacks.contains(QStringLiteral("503: No network connection!")); }));
        QVERIFY(waitFor([&] { return !_page->isBusy(); }));
        QCOMPARE(apiCalls(), before + 1);
        QCOMPARE(_page->rows().size(), 50u);

        // The contrast to the two failures: this load succeeds with no records, and the 50 old
        // rows must go.
        a()->cdr.clear();
        Globals::app().mainStreamController.post(busMessage(BusAction::reload));
        QVERIFY(settled(3));
        QVERIFY(_page->rows().empty());
    }

    void unreachableAllSaysSo()
    {
        open();
        QVERIFY(settled(1));
        // The first load has succeeded by now, so only the tap on All meets the dead host. The
        // join is also filed under the new name, so that a lookup by host name still finds it.
        Globals::sipjoinSelected->hostname = _f->pbx->unusedHost();
        Globals::sip_joins.insert(Globals::sipjoinSelected->hostname, Globals::sipjoinSelected);
        kittest::tap(_page->tabButton(PBXCDRPage::all));
        QVERIFY(waitFor([&] { return _f->snacks.contains(QStringLiteral("No network connection!")); }));
        // Unlike a failed Missed load, a failed All load leaves no rows from before.
        QVERIFY(_page->rows().empty());
    }

    // A load that times out names the PBX's host name, not the request's
    // address, and which load it was.
    void timeoutNamesTheHost()
    {
        // The bound holds for the ping before each load too, which on a loaded
        // machine may need a new TLS connection: it is not made short.
        common::pbxApiTimeout = 2s;
        // The 5 s delay is well beyond the 2 s limit, and only for the records; the ping is
        // answered at once, so it is the load itself that times out.
        a()->answerDelay = [](const Json &request) {
            return request.value("type", std::string()) == "CDR_MORE" ? 5s : 0s;
        };
        // Picks the timeout reports out of the home stream, which may hold other messages too.
        const auto timeouts = [&] { return siptest::withAction(_f->pbx->home, BusAction::http_timeout); };
        open();
        QVERIFY2(waitFor([&] { return timeouts().size() == 1; }), qPrintable(_f->snacks.join(QLatin1Char('|'))));
        kittest::tap(_page->tabButton(PBXCDRPage::all));
        QVERIFY2(waitFor([&] { return timeouts().size() == 2; }), qPrintable(_f->snacks.join(QLatin1Char('|'))));
        // Read as the shell reads it: the writer escapes every value.
        const QStringList posted = timeouts();
        // Keeps the pairs in the order they were written, so the comparisons below check the order
        // of the keys as well as their values.
        const auto pairs = [&](int i) {
            QStringList read;
            const BusMessage message = BusMessage::parse(posted[i]);
            for (const auto &[key, value] : message.pairs())
                read << key + QLatin1Char('=') + value;
            return read;
        };
        const QString address = QStringLiteral("address=") + a()->host();
        // The first load ran on the Recents tab and the second on All; they are told apart by func
        // alone.
        QCOMPARE(pairs(0), (QStringList{"action=http_timeout", address, "func=loadRecentsOrmissed()"}));
        QCOMPARE(pairs(1), (QStringList{"action=http_timeout", address, "func=_loadAllPage()"}));
    }

    // Rows: the other party's name or number, the colour of an answered call, the
    // duration, the icon; a tap calls back, with video when the call had it.
    void rowsAndCallBack()
    {
        // Three cases for 101: a call it placed, a video call it missed, and a call it answered.
        // In the first the other party is the destination, in the other two the source.
        a()->cdr = {record("101", "202", "ANSWERED", 86400, false, "Me", "Bob"),
                    record("303", "101", "NO ANSWER", 0, true, "", ""),
                    record("404", "101", "ANSWERED", 3725, false, "Dee", "")};
        a()->extensions = {{{"number", "404"}, {"name", "Dee"}, {"status", "Reachable"}}};
        open();
        QVERIFY(settled(1));
        QCOMPARE(_page->rowCards().size(), 3);
        const auto title = [&](int i) { return _page->rowCards()[i]->findChild<QLabel *>(QStringLiteral("cdrTitle")); };
        const auto duration = [&](int i) {
            return _page->rowCards()[i]->findChild<QLabel *>(QStringLiteral("cdrDuration"));
        };
        // 101 is the source here, so the title is the destination's name and not "Me".
        QCOMPARE(title(0)->text(), QStringLiteral("Bob"));
        // 86,400 seconds are exactly one day; the parts that are zero are left out, and the space
        // after the day stays.
        QCOMPARE(duration(0)->text(), QStringLiteral("1d "));
        // Without a name the number stands in, and the call that was not answered is shown in red
        // with no duration label at all.
        QCOMPARE(title(1)->text(), QStringLiteral("303"));
        QVERIFY(title(1)->styleSheet().contains(QLatin1String("#F44336")));
        QVERIFY(!duration(1));
        // 3,725 = 3,600 + 120 + 5.
        QCOMPARE(duration(2)->text(), QStringLiteral("1hr 2min 5sec"));

        // The call back goes to the other party whichever side placed the call. Row 1 was a video
        // call, so it alone is called back with video.
        kittest::tap(_page->rowCards()[0]);
        kittest::tap(_page->rowCards()[1]);
        QVERIFY(waitFor([&] { return _f->calls().size() == 2; }));
        kittest::tap(_page->rowCards()[2]);
        QVERIFY(waitFor([&] { return _f->calls().size() == 3; }));
        const QString account = a()->host() + QStringLiteral("/101 ");
        QCOMPARE(_f->calls(), (QStringList{account + "202 audio", account + "303 video", account + "404 audio"}));

        // Without an account or a join a tap only says so.
        Globals::sipSelected = std::make_shared<SipModel>();
        // The empty model stands for no selected account, so this tap must report no_extension and
        // place no call.
        kittest::tap(_page->rowCards()[0]);
        // The account is put back first, so that the second tap gets past that check and meets the
        // missing join.
        Globals::sipSelected = Globals::sips.front();
        Globals::sipjoinSelected = SipJoinModel::init();
        kittest::tap(_page->rowCards()[0]);
        QVERIFY(waitFor([&] { return _f->pbx->home.size() >= 2; }));
        QCOMPARE(jointest::actions(_f->pbx->home), (QStringList{"no_extension", "no_join"}));
        QCOMPARE(_f->calls().size(), 3);
    }

    // The records the demo PBX makes of the calls through its Kamailio carry
    // their direction for the user's 101: the page paints the call-back icon
    // for a call that rang 101 and was answered, the missed icon for one not
    // answered, the forwarded icon for one 101 placed (to itself too).
    void demoRecordsPaintTheirDirection()
    {
        a()->cdr.clear();
        // The party lookup gives an empty result for every number, so the rows depend on the
        // numbers alone.
        sim::PbxCallLog log(*a(), QStringLiteral("101"), [](const QString &) { return sim::PbxCallLog::Party{}; });
        // Plays one call into the log as its events. An answered call gets a 200 reply after one
        // second and a bye after five; an unanswered one gets a cancel instead. The id is made
        // from the start time, so each call needs a time of its own.
        const auto call = [&log](qint64 at, const QString &from, const QString &to, bool answered) {
            const QString id = QStringLiteral("%1@demo").arg(at);
            log.take({QStringLiteral("invite"), at, id, from, QString(), to, false, 0});
            if (answered) {
                log.take({QStringLiteral("reply"), at + 1, id, {}, {}, {}, false, 200});
                log.take({QStringLiteral("bye"), at + 5, id, {}, {}, {}, false, 0});
            } else {
                log.take({QStringLiteral("cancel"), at + 5, id, {}, {}, {}, false, 0});
            }
        };
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        // Played oldest first, while the page lists the newest first: row 0 is the call from 101
        // to itself and row 3 the answered call from 202.
        call(now - 40, QStringLiteral("202"), QStringLiteral("101"), true);
        call(now - 30, QStringLiteral("303"), QStringLiteral("101"), false);
        call(now - 20, QStringLiteral("101"), QStringLiteral("404"), true);
        call(now - 10, QStringLiteral("101"), QStringLiteral("101"), true);
        _f->addJoin(a(), true);
        _page = new PBXCDRPage(QStringLiteral("101"));
        _f->show(_page, kittest::Page::size);
        QVERIFY(settled(1));
        QCOMPARE(_page->rowCards().size(), 4);
        const auto iconOf = [&](int i) {
            return _page->rowCards()[i]->findChild<MaterialGlyphView *>(QStringLiteral("cdrIcon"));
        };
        // New rows are shown on the next turn of the event loop.
        QVERIFY(waitFor([&] { return iconOf(3) && iconOf(3)->isVisibleTo(_page); }));

        struct Expected {
            char32_t glyph;
            QColor color;
        };
        // In row order, newest first. The call to itself counts as placed, so the forwarded icon
        // comes twice.
        const Expected expected[] = {{PhoneGlyph::phoneForwarded, ZKPalette::green},
                                     {PhoneGlyph::phoneForwarded, ZKPalette::green},
                                     {PhoneGlyph::phoneMissed, ZKPalette::red},
                                     {PhoneGlyph::phoneCallback, ZKPalette::green}};
        // One picture serves all four rows, so the icons are compared as painted at the same
        // moment.
        const QImage shot = kittest::grab(_page, QStringLiteral("cdr_demo_directions"));
        QList<QImage> icons;
        for (int i = 0; i < 4; ++i) {
            const MaterialGlyphView *icon = iconOf(i);
            QVERIFY(icon && icon->isVisibleTo(_page));
            QCOMPARE(icon->glyph().codepoint, expected[i].glyph);
            const QRect area(icon->mapTo(_page, QPoint(0, 0)), icon->size());
            // The colour is looked for only inside the icon's own rectangle, so text or a
            // neighbouring row of the same colour cannot satisfy the check.
            QVERIFY2(kittest::countNear(shot, expected[i].color, 40, area) > 20, qPrintable(QString::number(i)));
            icons << shot.copy(area);
        }
        // What is painted is the glyph: the rows of one icon look alike, the others differ.
        QCOMPARE(icons[0], icons[1]);
        QVERIFY(icons[1] != icons[2]);
        // Both icons are green, so only the shape of the glyph can make them differ.
        QVERIFY(icons[1] != icons[3]);
        QVERIFY(icons[2] != icons[3]);
    }

    void dialpadOpensOverThePage()
    {
        open();
        QVERIFY(settled(1));
        kittest::tap(_page->dialpadButton());
        // The records page stays below as the first route, and the keypad is the second.
        QCOMPARE(_f->navigator->depth(), 2);
        QVERIFY(qobject_cast<KeypadWidget *>(_f->navigator->topRoute()));
    }

    void usersPageSeam()
    {
        open();
        QVERIFY(settled(1));
        QvUserModel picked;
        picked.username = QStringLiteral("zed");
        picked.extens = {ExtensionModel(QStringLiteral("707"))};
        // Replaces the page on which a user is picked, so the answer comes without any tapping.
        // The lambda holds picked by reference; the change of name below therefore reaches the
        // second call.
        PBXCDRPage::usersPage = [&picked](std::shared_ptr<SipJoinModel>,
                                          std::shared_ptr<SipModel>) -> QCoro::Task<std::optional<QvUserModel>> {
            co_return picked;
        };
        Globals::app().mainStreamController.post(busMessage(BusAction::show_users));
        // The first answer must be in before picked changes, or both messages could be about the
        // same user.
        QVERIFY(waitFor([&] { return !_f->pbx->home.isEmpty(); }));
        // ann is the signed-in user, which gives a different message number from another user's
        // name.
        picked.username = QStringLiteral("ann");
        Globals::app().mainStreamController.post(busMessage(BusAction::show_users));
        QVERIFY(waitFor([&] { return _f->pbx->home.size() == 2; }));
        // Taken out before the comparisons, because a failed one leaves the test at once and the
        // lambda refers to a local variable.
        PBXCDRPage::usersPage = nullptr;
        QCOMPARE(BusMessage::parse(_f->pbx->home[0]).value(QStringLiteral("message")),
                 QStringLiteral("501. Invalid extension!"));
        QCOMPARE(BusMessage::parse(_f->pbx->home[1]).value(QStringLiteral("message")),
                 QStringLiteral("502. Invalid extension!"));
    }
};

QUORVEL_TEST_MAIN(TestListsCdr)
#include "tst_lists_cdr.moc"
