// A booking's detail against the simulator's hotel service over TLS, signed
// in, with fake SIP agents: the status table as painted, check-in and
// check-out, and the joins of the booked room's PBX with their guards.
#include "app/globals/bus_actions.h"
#include "app/globals/bus_message.h"
#include "app/globals/common.h"
#include "app/globals/globals.h"
#include "app/models/sip/sipJoinModel.h"
#include "app/models/sip/sipModel.h"
#include "app/ui/components/floatingButton.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/components/app_theme_button.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/generic_components/hotel_errors.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/main/booking_detail.h"
#include "app/zeph_kit_core/components/buttons/zk_buttons.h"
#include "app/zeph_kit_core/helper/navigation_service.h"
#include "app/zeph_kit_core/screens/empty_screens/empty_screen5.h"
#include "app/zeph_kit_core/theme/kit_theme.h"
#include "sim/central/central_actions.h"
#include "sim/core/fault_modes.h"
#include "sim/core/request_log.h"
#include "sim/pbx/pbx_server.h"
#include "tests/booking/bookingFixture.h"
#include "tests/kit1/kit_test_util.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_main.h"

using namespace std::chrono_literals;

// Each test runs on its own fixture: init() starts it, the test adds a booking and sets any
// faults, open() shows the page, and taps drive it from there. Results are checked on four sides:
// the texts on the page, the requests the simulator logged, the global joins and accounts, and the
// messages posted to the shell. The page works asynchronously, so expected changes are polled for,
// while things that must not happen are checked after a quiet period.
class TestBookingDetail final : public QObject {
    Q_OBJECT

    std::unique_ptr<bookingtest::BookingFixture> _f;
    // Not owned here: show() hands the page to the navigator in the fixture's window, so the
    // pointer is good only as long as that fixture lives.
    BookingDetail *_page = nullptr;

    QString host() const { return _f->pbx->a->host(); }

    // Matches server and path together, since the log is shared by all simulated servers and the
    // path alone would also count joins sent to the second PBX.
    int joinRequests(const QString &server) const
    {
        int n = 0;
        for (const sim::Request &r : _f->pbx->sim->log().entries())
            n += r.server == server && r.path == QLatin1String("/join") ? 1 : 0;
        return n;
    }

    // Looks for a visible one only, because an empty screen that exists but is hidden does not
    // mean that the load failed. Null means that none is on show.
    ZKEmptyScreen5 *emptyScreen() const
    {
        for (ZKEmptyScreen5 *screen : _page->findChildren<ZKEmptyScreen5 *>())
            if (screen->isVisible())
                return screen;
        return nullptr;
    }

    // The page, shown once its load has answered and its view is built.
    void open(const QString &id)
    {
        _page = new BookingDetail(id);
        _f->show(_page);
        // Waits in two steps because the answer and the view built from it come at different
        // moments. The second wait accepts either outcome, the empty screen or the booking number,
        // so failing loads can use open() too.
        QTRY_VERIFY2(!_page->isBusy() || _page->hasFailed(), "the detail's load answers");
        QTRY_VERIFY2(emptyScreen() || texts().contains(QStringLiteral("Your booking number : ") + id),
                     "the detail is shown");
    }

    QStringList texts() const { return bookingtest::textsOf(_page); }

    // Taps at once, without waiting and without looking at the disabled state; the status table
    // relies on this to tap a button that must not react.
    void tapAction()
    {
        QVERIFY(_page->actionButton());
        kittest::tap(_page->actionButton()->button()->button());
    }

    // Taps the action button once the view that shows it is on screen and takes taps.
    void tapActionWhenShown(const QString &title)
    {
        // Fetches the button anew on each poll, since the page can replace it when its view is
        // rebuilt. The title is part of the condition so that a button left from the previous
        // status is not tapped.
        const auto ready = [&] {
            AppThemeButton *b = _page->actionButton();
            return !_page->isBusy() && b && b->isVisible() && !b->button()->button()->isDisabled() &&
                   b->button()->button()->title() == title;
        };
        QTRY_VERIFY2(ready(), qPrintable(title));
        kittest::tap(_page->actionButton()->button()->button());
    }

private Q_SLOTS:
    void init()
    {
        _f = std::make_unique<bookingtest::BookingFixture>();
        QVERIFY(_f->start());
    }

    void cleanup()
    {
        // The problems are read through the fixture, so this comes before the reset. _page is
        // cleared first so that it never points into a window that is gone.
        QVERIFY2(_f->problems().isEmpty(), qPrintable(_f->problems().join(' ')));
        _page = nullptr;
        _f.reset();
    }

    // "beside" is the date shown with the button: the check-in date for 1 and 2, the check-out
    // date for 3, and empty where no date is checked. Rows 1 and 2 differ only in whether the
    // button is enabled. Row 7 stands for a status without chip or button.
    void statusTable_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("beside");
        QTest::newRow("1: check-in not yet") << 1 << "Upcoming"
                                             << "Check in" << false << "15 Jan 2025";
        QTest::newRow("2: check-in") << 2 << "Upcoming"
                                     << "Check in" << true << "15 Jan 2025";
        QTest::newRow("3: checked in") << 3 << "Checked in"
                                       << "Check out" << true << "17 Jan 2025";
        QTest::newRow("4: completed") << 4 << "Completed"
                                      << "Rate" << true << "";
        QTest::newRow("10: cancelled") << 10 << "Cancelled"
                                       << "Rebook" << true << "";
        QTest::newRow("7: nothing") << 7 << ""
                                    << "" << false << "";
    }

    void statusTable()
    {
        QFETCH(int, status);
        QFETCH(QString, chip);
        QFETCH(QString, button);
        QFETCH(bool, enabled);
        QFETCH(QString, beside);
        // No room PBX: only the status is looked at here.
        _f->addBooking(QStringLiteral("b1"), status, QString());
        open(QStringLiteral("b1"));
        QVERIFY(!_page->hasFailed());
        const QStringList shown = texts();
        QVERIFY(shown.contains(QStringLiteral("Your booking number : b1")));
        for (const char *fixed : {"5 Adults, 2 Childs", "2 Days,  2 Nights", "2 Delux rooms", "Harbour Lights Hotel"})
            QVERIFY2(shown.contains(QLatin1String(fixed)), fixed);
        // Each label has to be shown exactly when it is the row's chip. For status 2 that means
        // "Upcoming" is there and the other three are not; for 7 the chip is empty, so all four
        // must be absent.
        for (const char *other : {"Upcoming", "Checked in", "Completed", "Cancelled"})
            QCOMPARE(shown.contains(QLatin1String(other)), QLatin1String(other) == chip);
        if (button.isEmpty()) {
            QVERIFY(!_page->actionButton());
        } else {
            QVERIFY(_page->actionButton());
            QCOMPARE(_page->actionButton()->button()->button()->title(), button);
            QCOMPARE(_page->actionButton()->button()->button()->isDisabled(), !enabled);
            if (!beside.isEmpty())
                QVERIFY(shown.contains(beside));
        }
        QWidget *rows = _page->findChild<QWidget *>(QStringLiteral("amenityRows"));
        QVERIFY(rows);
        // The height has to be 330 pixels in every row of the table, whatever the status.
        QCOMPARE(rows->height(), 11 * 30);
        QVERIFY(_page->callButton());

        const QImage shot = _f->grab(QStringLiteral("booking_detail_%1").arg(status));
        if (_page->actionButton()) {
            QWidget *b = _page->actionButton();
            // The grab covers the whole window, so the button's rectangle is mapped to window
            // coordinates before its colour is counted.
            const QRect area(b->mapTo(_f->window.get(), QPoint(0, 0)), b->size());
            QVERIFY(kittest::countNear(shot, enabled ? ZKPalette::accent : ZKPalette::grey, 6, area) > 1000);
        }
        // "Rate" is the one button of this table that is followed to another page; the new top
        // route is recognised by its object name.
        if (status == 4) {
            tapAction();
            QTRY_COMPARE(_f->navigator->topRoute()->objectName(), QStringLiteral("WriteReview"));
        }
        // Taps that do nothing send nothing.
        if (status == 1 || status == 10) {
            tapAction();
            testsupport::expectQuietFor(300ms);
            // The one request is the load made by open(). Status 1 has a disabled button and
            // status 10 an enabled one, yet neither tap may add a second.
            QCOMPARE(_f->hotel().requests.size(), std::size_t(1));
        }
    }

    // Check-in of a booking at 2 answered at 3: a new approved join of the
    // room's PBX, "joined" for the shell, and the checked-in status.
    void checkInJoinsTheRoomsPbx()
    {
        _f->addBooking(QStringLiteral("b1"), 2, host());
        open(QStringLiteral("b1"));
        // Opening a booking at 2 must not join by itself; otherwise the join found below would not
        // prove anything about the check-in.
        QVERIFY(Globals::sip_joins.empty());
        tapAction();
        // This message is waited for first because it marks the end of the join. The checks on
        // Globals that follow are made once, without polling, and would come too early before it.
        QTRY_VERIFY_WITH_TIMEOUT(_f->pbx->home.contains(QStringLiteral("action=joined")), 10000);
        const std::shared_ptr<SipJoinModel> join = Globals::sip_joins.value(host());
        QVERIFY(join);
        QCOMPARE(join->status, QStringLiteral("APPROVED"));
        // Compares the shared pointers, so the selected join has to be the very object in the map
        // and not an equal copy.
        QCOMPARE(Globals::sipjoinSelected, join);
        QCOMPARE(_f->requests(QStringLiteral("CHECKIN")).front().value("booking_id", ""), "b1");
        QTRY_VERIFY(texts().contains(QStringLiteral("Checked in")));
        QCOMPARE(_page->actionButton()->button()->button()->title(), QStringLiteral("Check out"));
        QVERIFY(texts().contains(QStringLiteral("17 Jan 2025")));
    }

    // The service accepts the check-in but leaves the booking at 2. The page has to follow the
    // status in the answer and not the mere success of the request, so no join may start.
    void checkInKeptAtTwo()
    {
        _f->hotel().checkInKeepsStatus = true;
        _f->addBooking(QStringLiteral("b1"), 2, host());
        open(QStringLiteral("b1"));
        tapAction();
        QTRY_COMPARE(_f->requests(QStringLiteral("CHECKIN")).size(), std::size_t(1));
        QTRY_VERIFY(!_page->isBusy());
        // An idle page could still start a join a moment later; the quiet period gives it time to
        // show up before the count is taken.
        testsupport::expectQuietFor(300ms);
        QVERIFY(Globals::sip_joins.empty());
        QCOMPARE(joinRequests(host()), 0);
        QTRY_VERIFY(texts().contains(QStringLiteral("Upcoming")));
    }

    // Three ways for a check-in to fail, told apart by the snack text: an answer without an id, a
    // status other than 200, and no answer at all.
    void checkInErrors_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("snack");
        QTest::newRow("no id") << "noid"
                               << "Error 501.";
        QTest::newRow("not 200") << "500"
                                 << "Error 502.";
        QTest::newRow("no answer") << "drop" << hotelErrors::snackText();
    }

    void checkInErrors()
    {
        QFETCH(QString, fault);
        QFETCH(QString, snack);
        _f->addBooking(QStringLiteral("b1"), 2, host());
        open(QStringLiteral("b1"));
        // Each fault is set only after open(), so the load succeeds and the check-in is the
        // request that meets it.
        if (fault == QLatin1String("noid"))
            _f->hotel().checkInWithoutId = true;
        else if (fault == QLatin1String("500"))
            _f->pbx->sim->state<sim::CentralActions>().refuse(QStringLiteral("hotel"), QStringLiteral("CHECKIN"), 500);
        else
            _f->hotel().dropNext = 4; // the network layer tries a dropped request again
        tapAction();
        // The whole list is compared, so repeated attempts on a dropped request must still end in
        // a single snack.
        QTRY_COMPARE(_f->snacks, QStringList{snack});
        QTRY_VERIFY(!_page->isBusy());
        // Two bools are compared, so the console line must appear for "noid" and must be absent
        // for the other two faults.
        QCOMPARE(_f->pbx->console.contains(QStringLiteral("109: Got null!")), fault == QLatin1String("noid"));
        QVERIFY(Globals::sip_joins.empty());
        // The page keeps the booking it had.
        QTRY_VERIFY(texts().contains(QStringLiteral("Upcoming")));
        QVERIFY(texts().contains(QStringLiteral("Your booking number : b1")));
    }

    // A booking already checked in joins its room's PBX as it opens, without
    // switching the shell; a PBX already joined gets no join request.
    void openedCheckedIn_data()
    {
        // "known" tells whether the join is already in Globals::sip_joins when the page opens.
        QTest::addColumn<bool>("known");
        QTest::newRow("not yet joined") << false;
        QTest::newRow("already joined") << true;
    }

    void openedCheckedIn()
    {
        QFETCH(bool, known);
        // Inserted before open(), because the page decides about joining while it loads.
        if (known)
            Globals::sip_joins.insert(host(), std::make_shared<SipJoinModel>(host(), QStringLiteral("APPROVED")));
        _f->addBooking(QStringLiteral("b1"), 3, host());
        open(QStringLiteral("b1"));
        QVERIFY(!_page->hasFailed());
        QVERIFY(Globals::sip_joins.contains(host()));
        // Waits until the new join is connected, so that its request is in the log before it is
        // counted. The known join is only an entry in the map and never connects here.
        if (!known)
            QVERIFY(QTest::qWaitFor([&] { return Globals::sip_joins.value(host())->connected; }, 10000));
        testsupport::expectQuietFor(300ms);
        // One request for a new PBX, none for a known one. The quiet period before it would reveal
        // a late or repeated join.
        QCOMPARE(joinRequests(host()), known ? 0 : 1);
        QVERIFY(!_f->pbx->home.contains(QStringLiteral("action=joined")));
        QVERIFY(texts().contains(QStringLiteral("Checked in")));
    }

    // A room host that is no plain host name is never joined, and nothing
    // at all is sent for it: not at the opening, not by the call button.
    void foreignHostIsRefused_data()
    {
        // Neither value is a plain host name, and inside a URL each would change the target:
        // "a.b/x" reads as host a.b with a path, "h@i" as user h at host i.
        QTest::addColumn<QString>("roomHost");
        QTest::newRow("a path") << "a.b/x";
        QTest::newRow("a user") << "h@i";
    }

    void foreignHostIsRefused()
    {
        QFETCH(QString, roomHost);
        _f->addBooking(QStringLiteral("b1"), 3, roomHost);
        // Taken before the page opens, so that requests from the fixture's own start do not count.
        // The hotel service is left out of this number, which is why its single load is checked
        // separately below.
        const int before = _f->otherRequests();
        open(QStringLiteral("b1"));
        QVERIFY(!_page->hasFailed());
        kittest::tap(_page->callButton());
        testsupport::expectQuietFor(400ms);
        QVERIFY(Globals::sip_joins.empty());
        QCOMPARE(_f->otherRequests(), before);
        QCOMPARE(_f->hotel().requests.size(), std::size_t(1));
        QVERIFY(_f->pbx->console.contains(
            QStringLiteral("Booking: the room's PBX is not joined: its host name is not a host name")));
    }

    void callButtonWithoutHostDoesNothing()
    {
        _f->addBooking(QStringLiteral("b1"), 4, QString());
        // The delay keeps the page loading long enough to be looked at. The page is built by hand
        // here because open() would return only after the load.
        _f->hotel().delays[QStringLiteral("GET_MYBOOKINGDETAIL")] = {400ms};
        _page = new BookingDetail(QStringLiteral("b1"));
        _f->show(_page);
        // Present while it loads.
        QVERIFY(_page->isBusy());
        QTRY_VERIFY(_page->callButton() && _page->callButton()->isVisible());
        QTRY_VERIFY(!_page->isBusy());
        kittest::tap(_page->callButton());
        testsupport::expectQuietFor(300ms);
        QVERIFY(Globals::sip_joins.empty());
    }

    // Check-out leaves the room's PBX (its accounts' app WebSockets close as
    // going away) and loads the booking again, now completed.
    void checkOutLeavesThePbx()
    {
        _f->addBooking(QStringLiteral("b1"), 3, host());
        open(QStringLiteral("b1"));
        // Opening a booking at 3 joins its PBX in the background. Both accounts must be there
        // before the check-out, or there would be nothing to leave.
        QVERIFY(QTest::qWaitFor([&] { return jointest::accountsOf(host()).size() == 2; }, 10000));
        // An account can exist before its WebSocket is open, and a socket that never opened would
        // leave no close code to check.
        for (const auto &sip : Globals::sips)
            QVERIFY2(siptest::SipFixture::waitOpen(sip), "the account's app WebSocket is open");
        // The list of codes only grows, so its length is remembered and just the later entries are
        // checked: with 1 code before and 3 after, those at index 1 and 2.
        const std::size_t closedBefore = _f->sip->wsA->closeCodes.size();
        tapAction();
        QTRY_VERIFY_WITH_TIMEOUT(texts().contains(QStringLiteral("Completed")), 10000);
        QCOMPARE(_page->actionButton()->button()->button()->title(), QStringLiteral("Rate"));
        // One load from open() and one after the check-out; "Completed" has to come from the
        // service and not from a guess of the page.
        QCOMPARE(_f->requests(QStringLiteral("GET_MYBOOKINGDETAIL")).size(), std::size_t(2));
        // Waits until no connection is left, so that the codes read next are complete.
        QTRY_COMPARE(_f->sip->wsA->openConnections(), 0);
        const std::vector<int> &codes = _f->sip->wsA->closeCodes;
        QVERIFY(codes.size() > closedBefore);
        for (std::size_t i = closedBefore; i < codes.size(); ++i)
            QCOMPARE(codes[i], 1001);
    }

    void checkOutRefused()
    {
        // With an empty host no PBX is joined, which keeps the test to the refusal alone.
        _f->addBooking(QStringLiteral("b1"), 3, QString());
        open(QStringLiteral("b1"));
        _f->pbx->sim->state<sim::CentralActions>().refuse(QStringLiteral("hotel"), QStringLiteral("CHECKOUT"), 500);
        tapAction();
        QTRY_COMPARE(_f->snacks, QStringList{hotelErrors::snackText()});
        QTRY_VERIFY(!_page->isBusy());
        QTRY_VERIFY(texts().contains(QStringLiteral("Checked in")));
        // Still the one load from open(): a refusal that can be read settles that nothing changed,
        // so the booking is not fetched again. A lost answer, tested further down, does cause a
        // second load.
        QCOMPARE(_f->requests(QStringLiteral("GET_MYBOOKINGDETAIL")).size(), std::size_t(1));
    }

    // Checked in at the service while the room's PBX cannot be joined: the
    // booking says "Checked in" with a word that the room's phone is not
    // connected and "Try again", no "joined"; once the PBX answers again,
    // Try again joins it and the shell shows its directory.
    void checkInWhileTheRoomsJoinFails_data()
    {
        QTest::addColumn<QString>("fault");
        // The rows come from the simulator's own list, so a fault mode added there is tested here
        // without a change.
        for (const QString &mode : sim::faultModes())
            QTest::newRow(qPrintable(mode)) << mode;
    }

    void checkInWhileTheRoomsJoinFails()
    {
        QFETCH(QString, fault);
        // Shortens the wait for the PBX so that a join without an answer gives up well within the
        // 10 seconds allowed below.
        common::pbxApiTimeout = 300ms;
        // Set before the tap, as the join follows the check-in on its own and leaves no moment to
        // step in between.
        _f->pbx->a->http().answerAlways("POST", QStringLiteral("/join"), sim::faultAnswer(fault));
        _f->addBooking(QStringLiteral("b1"), 2, host());
        open(QStringLiteral("b1"));
        tapAction();
        // The button is the sign that the join has failed; the texts and the missing "joined" are
        // checked only after it.
        QTRY_VERIFY_WITH_TIMEOUT(_page->retryRoomButton() && _page->retryRoomButton()->isVisible(), 10000);
        const QString problem =
            QStringLiteral("Could not connect to the room's phone (%1). Tap Try again to connect again.").arg(host());
        QTRY_VERIFY2(texts().contains(QStringLiteral("Checked in")) && texts().contains(problem),
                     qPrintable(texts().join(u'|')));
        QVERIFY(!_f->pbx->home.contains(QStringLiteral("action=joined")));
        // Once the check-in is over, Try again takes taps.
        QTRY_VERIFY_WITH_TIMEOUT(!_page->isBusy() && _page->retryRoomButton() &&
                                     _page->retryRoomButton()->isVisible() &&
                                     !_page->retryRoomButton()->button()->button()->isDisabled(),
                                 10000);
        const QImage shot = _f->grab(QStringLiteral("booking_room_join_failed"));
        QWidget *retry = _page->retryRoomButton();
        const QRect area(retry->mapTo(_f->window.get(), QPoint(0, 0)), retry->size());
        QVERIFY2(kittest::countNear(shot, ZKPalette::accent, 6, area) > 1000, "Try again is painted");

        // The PBX has to answer normally again before the tap, or the new attempt would meet the
        // same fault.
        _f->pbx->a->http().clearAnswers();
        kittest::tap(_page->retryRoomButton()->button()->button());
        QTRY_VERIFY_WITH_TIMEOUT(_f->pbx->home.contains(QStringLiteral("action=joined")), 10000);
        QCOMPARE(Globals::sipjoinSelected->hostname, host());
        // The button and the message have to go once the join succeeds, while "Checked in" stays,
        // since the booking itself did not change.
        QTRY_VERIFY(!_page->retryRoomButton());
        QTRY_VERIFY(!texts().contains(problem) && texts().contains(QStringLiteral("Checked in")));
    }

    // A check-in or check-out whose answer was lost or does not read: the
    // service may or may not have carried it out. The booking is read
    // again, and what the page shows and the room's accounts follow it; a
    // check-in the service did not take can be tried again.
    void lostActionAnswers_data()
    {
        // "carriedOut" tells whether the service acted before its answer was lost. The page cannot
        // see this and has to find it out by reading the booking again.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("carriedOut");
        for (const char *action : {"CHECKIN", "CHECKOUT"})
            for (const QString &mode : sim::faultModes()) {
                if (mode == QLatin1String("500"))
                    continue; // a refusal that reads: the rows above
                // With both actions and both outcomes, each fault mode other than "500" gives four
                // rows.
                for (const bool carried : {true, false})
                    QTest::addRow("%s, %s, %s", action, qPrintable(mode), carried ? "carried out" : "not taken")
                        << QString::fromLatin1(action) << mode << carried;
            }
    }

    void lostActionAnswers()
    {
        QFETCH(QString, action);
        QFETCH(QString, fault);
        QFETCH(bool, carriedOut);
        // A short timeout for the request itself, so that an answer that never comes is given up
        // quickly.
        common::httpApiTimeout = 300ms;
        const bool checkIn = action == QLatin1String("CHECKIN");
        // The starting status has to offer the action under test: 2 shows "Check in", 3 shows
        // "Check out".
        _f->addBooking(QStringLiteral("b1"), checkIn ? 2 : 3, host());
        open(QStringLiteral("b1"));
        // For a check-out the accounts must exist first; otherwise "gone" and "still there" at the
        // end would say nothing.
        if (!checkIn)
            QVERIFY(QTest::qWaitFor([&] { return jointest::accountsOf(host()).size() == 2; }, 10000));
        // The network layer may send a request again on a dropped connection
        // (more than once): those answers are lost too.
        auto &lost = _f->hotel().lostAnswers[action];
        // Four equal entries, so that a request sent again also loses its answer. With a single
        // entry, a second attempt could get a proper one and hide the case.
        for (int i = 0; i < 4; ++i)
            lost.push_back({sim::faultAnswer(fault), carriedOut});
        tapActionWhenShown(checkIn ? QStringLiteral("Check in") : QStringLiteral("Check out"));
        // The first load is from open(), the second is the page reading the booking again after
        // the lost answer.
        QTRY_VERIFY_WITH_TIMEOUT(_f->requests(QStringLiteral("GET_MYBOOKINGDETAIL")).size() == 2, 10000);
        QTRY_VERIFY(!_page->isBusy());
        QTRY_COMPARE(_f->snacks, QStringList{hotelErrors::snackText()});
        // Entries that were not used up would spoil the second check-in below, so they are removed
        // before it.
        _f->hotel().lostAnswers.clear();

        // Four outcomes follow, one for each pair of action and "carriedOut"; in each the page has
        // to agree with what the service really did.
        if (checkIn && carriedOut) {
            QTRY_VERIFY_WITH_TIMEOUT(_f->pbx->home.contains(QStringLiteral("action=joined")), 10000);
            QCOMPARE(Globals::sipjoinSelected->hostname, host());
            QTRY_VERIFY(texts().contains(QStringLiteral("Checked in")));
        } else if (checkIn) {
            // Still upcoming, and a second tap checks in.
            QTRY_VERIFY(texts().contains(QStringLiteral("Upcoming")));
            // A check-in that was not taken must not have started a join, although the page could
            // not tell this from the answer.
            QVERIFY(Globals::sip_joins.empty());
            tapActionWhenShown(QStringLiteral("Check in"));
            QTRY_VERIFY_WITH_TIMEOUT(_f->pbx->home.contains(QStringLiteral("action=joined")), 10000);
            QTRY_VERIFY(texts().contains(QStringLiteral("Checked in")));
            // Still the one snack of the lost answer, so the second check-in went through without
            // an error.
            QCOMPARE(_f->snacks.size(), 1);
        } else if (carriedOut) {
            QTRY_VERIFY_WITH_TIMEOUT(texts().contains(QStringLiteral("Completed")), 10000);
            // The accounts are removed after the status changes on the page, so their number is
            // polled down to 0.
            QTRY_COMPARE(jointest::accountsOf(host()).size(), 0);
        } else {
            // Still checked in: the room's extension stays.
            QTRY_VERIFY(texts().contains(QStringLiteral("Checked in")));
            // Gives a mistaken leave time to take effect before the two accounts are counted.
            testsupport::expectQuietFor(300ms);
            QCOMPARE(jointest::accountsOf(host()).size(), 2);
            QCOMPARE(_page->actionButton()->button()->button()->title(), QStringLiteral("Check out"));
        }
    }

    // Loads that find nothing: the empty screen without a call button; its
    // "Ok" asks the bookings page to reload.
    void failedLoads_data()
    {
        // "printed" is a text expected on the console; where it is empty the console is not
        // checked.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("printed");
        QTest::newRow("unknown booking") << "unknown"
                                         << "";
        QTest::newRow("hotel without rooms") << "norooms"
                                             << "129.1: ex=";
        QTest::newRow("booking without id") << "noid"
                                            << "109: Got null!";
        QTest::newRow("no booking id") << "empty"
                                       << "";
    }

    void failedLoads()
    {
        QFETCH(QString, fault);
        QFETCH(QString, printed);
        _f->addBooking(QStringLiteral("b1"), 2, host());
        // The stored stay is changed after it was added and before the page opens, so the service
        // answers normally but with data the page cannot use.
        if (fault == QLatin1String("norooms"))
            _f->hotel().stays.front().hotel.erase("rooms");
        if (fault == QLatin1String("noid"))
            _f->hotel().stays.front().hotel["id"] = nullptr;
        // "unknown" asks for b9 while only b1 exists, and "empty" asks with no id at all; the
        // other faults open the real booking.
        open(fault == QLatin1String("unknown") ? QStringLiteral("b9")
             : fault == QLatin1String("empty") ? QString()
                                               : QStringLiteral("b1"));
        QTRY_VERIFY(_page->hasFailed());
        if (!printed.isEmpty())
            QVERIFY(_f->pbx->console.contains(printed));
        QTRY_VERIFY(emptyScreen());
        QVERIFY(!_page->callButton());
        // An empty id has to fail without asking the service, so it counts 0 requests; the other
        // rows fail on the answer to exactly one.
        QCOMPARE(_f->requests(QStringLiteral("GET_MYBOOKINGDETAIL")).size(),
                 std::size_t(fault == QLatin1String("empty") ? 0 : 1));
        kittest::tap(emptyScreen()->okButton());
        // The fixture listens to the bookings stream from its start, so comparing the whole list
        // also shows that nothing was posted before the tap.
        QTRY_COMPARE(_f->bookingsStream, QStringList{QStringLiteral("action=reload")});
    }
};

QUORVEL_TEST_MAIN(TestBookingDetail)
#include "tst_booking_detail.moc"
