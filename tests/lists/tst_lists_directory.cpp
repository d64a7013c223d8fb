// The extension directory against the simulated PBX servers and central API, over TLS.
#include "app/globals/bus_actions.h"
#include "app/globals/bus_message.h"
#include "app/globals/common.h"
#include "app/globals/globals.h"
#include "app/models/myPhone/extensionModel.h"
#include "app/models/sip/sipJoinModel.h"
#include "app/models/sip/sipModel.h"
#include "app/ui/components/draggableButtonColumn.h"
#include "app/ui/components/floatingButton.h"
#include "app/ui/components/pictureCache.h"
#include "app/widgets/myPhone/extensionTileGrid.h"
#include "app/widgets/myPhone/extensionsGridView.h"
#include "app/zeph_kit_core/helper/focus_look.h"
#include "base/endpoints.h"
#include "platform/launcher/fake_url_launcher.h"
#include "platform/prefs/fake_preferences.h"
#include "platform/window/fake_window.h"
#include "sim/central/central_actions.h"
#include "sim/central/emergency_notify.h"
#include "sim/central/myphone_joins.h"
#include "sim/pbx/pbx_directory.h"
#include "sim/uploads/upload_images.h"
#include "tests/kit1/kit_test_util.h"
#include "tests/lists/listsFixture.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_main.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

using namespace std::chrono_literals;
using liststest::waitFor;

namespace {

// Runs the extension page against simulated servers: a test fills the PBX's records, adds a join
// through the fixture, shows an ExtensionsGridView and then acts by taps, keys, bus messages or
// pushed frames. Results are read where they land: in the grid's items, the requests a server
// received, the home stream, the snack bars or the launcher. The tile tests for colours and
// keyboard need no server data and build a bare ExtensionTileGrid. Tests share state through the
// fixture and through Globals, so joins and records have to be in place before the page is made.
// Absence is checked by letting a quiet period pass first.
Json exten(const char *number, const char *name, const char *status, const char *ai = "0", bool blocked = false)
{
    // The assistant flag travels as a string, "0" or "1", while isblocked is a JSON boolean.
    return Json::object(
        {{"number", number}, {"name", name}, {"status", status}, {"aienabled", ai}, {"isblocked", blocked}});
}

// Reduces items to their numbers in order, so that a single QCOMPARE covers count, order and
// identity and prints both lists when it fails.
QStringList numbers(const std::vector<ExtensionModel> &items)
{
    QStringList out;
    for (const ExtensionModel &e : items)
        out << e.number;
    return out;
}

} // namespace

// QtTest calls a _data slot before init(), then init(), the test and cleanup() once for each row.
// A _data slot therefore has no fixture yet and must not use _f, a(), b() or account().
class TestListsDirectory final : public QObject {
    Q_OBJECT

    std::unique_ptr<liststest::ListsFixture> _f;
    // The page is never deleted in this class. QPointer turns null once the page is destroyed, so
    // the value left over from one test cannot dangle into the next.
    QPointer<ExtensionsGridView> _page;

    // Reads through _f, so it may be used only between init() and cleanup().
    sim::PbxServer *a() { return _f->pbx->a; }
    sim::PbxServer *b() { return _f->pbx->b; }
    // The account part of an expected call; tapsAndDialRequests puts it in place of "%1" in its
    // rows.
    QString account() const { return _f->pbx->a->host() + QStringLiteral("/101"); }

    // The directory of PBX a, selected, on screen and loaded.
    bool openLoaded(std::size_t expected)
    {
        // The join has to exist before the page does: a page made without one shows the no-join
        // card and goes after the default join, as defaultJoin() checks.
        _f->addJoin(a(), true);
        _page = new ExtensionsGridView();
        _f->show(_page);
        // Only directory entries count here, not the fixed ones. The expected number must be above
        // zero, because the directory is also empty while a load runs and 0 would be met at once.
        return waitFor([&] { return _page->grid()->directoryItems().size() == expected; });
    }

    // Section 0 holds the fixed entries and section 1 the directory. A failed check in here
    // returns from this helper alone: the test is marked as failed, but its next lines still run.
    void tapTile(const QString &number, int section = 1)
    {
        // The rectangle is in the grid's own coordinates, so it stays right after the scroll
        // below. An empty one means the section has no tile with that number.
        const QRect tile = _page->grid()->tileRect(section, number);
        QVERIFY2(!tile.isEmpty(), qPrintable(number));
        auto *scroll = _page->findChild<QScrollArea *>();
        // A tile far down lies outside the scroll area's viewport, so it is brought into view
        // before the tap.
        scroll->ensureVisible(tile.center().x(), tile.center().y());
        kittest::tap(_page->grid(), tile.center());
    }

    // Null while no sheet is open, which lets a caller poll it with waitFor until the button
    // appears.
    QWidget *dial911Button() const
    {
        return _page->emergencySheet() ? _page->emergencySheet()->findChild<QWidget *>(QStringLiteral("dial911"))
                                       : nullptr;
    }

private Q_SLOTS:
    void init()
    {
        _f = std::make_unique<liststest::ListsFixture>();
        // When the start fails, QtTest skips the test function for this row, so the tests can rely
        // on a running fixture.
        QVERIFY(_f->start());
    }

    void cleanup()
    {
        // The order matters: the problems are copied out while the fixture still exists, and the
        // fixture is destroyed before the check, because QVERIFY2 returns on failure and would
        // leave it alive.
        const QStringList problems = _f->problems();
        _f.reset();
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    // 2,000 extensions after the two fixed entries; a presence report repaints
    // the tile and asks for no picture again.
    void showsDirectoryWithPresence()
    {
        // Numbers run from 1000, so the last of the 2,000 is 1000 + 1999 = 2999, the tile looked
        // up below. The record at index 1 is 1001, whose presence changes later.
        a()->extensions = sim::pbx::sampleDirectory(2000, 1000);
        // The picture is stored before the page opens, so that the first tile's request for it
        // finds one.
        _f->pbx->sim->state<sim::UploadImages>().pictures.insert(QStringLiteral("user1000.png"),
                                                                 sim::UploadImages::samplePng());
        QVERIFY(openLoaded(2000));
        QCOMPARE(numbers(_page->grid()->fixedItems()), (QStringList{"911", "100"}));
        QCOMPARE(_page->grid()->fixedItems()[1].name, QStringLiteral("Support"));
        QVERIFY(_page->showsDirectory());
        QCOMPARE(liststest::valuesOf(*a(), QStringLiteral("MORE_MYCONTACT_EXTENSIONS"), "username"),
                 QStringList{"ann"});
        QVERIFY(!_page->grid()->tileRect(1, QStringLiteral("2999")).isEmpty());
        // 2000 / 8 * 120 is 250 * 120 = 30,000 pixels. The grid has to take the height of its
        // whole content, far beyond the window, since the scroll area moves over it.
        QVERIFY(_page->grid()->height() > 2000 / 8 * 120);

        const QString picture = _page->pictureAddressOf(_page->grid()->directoryItems()[0]);
        // Waiting for the first picture to reach the cache puts its fetch behind us before the
        // count is taken.
        QVERIFY(waitFor([&] { return !PictureCache::instance().picture(picture).isNull(); }));
        const auto fetches = [&] {
            return _f->pbx->sim->log().count(sim::servers::uploads, QStringLiteral("/images/user1000.png"));
        };
        // The baseline is counted at the server and includes the first fetch, so any increase
        // after this point comes from the presence report.
        const int before = fetches();

        QCOMPARE(_page->grid()->directoryItems()[1].number, QStringLiteral("1001"));
        // The tile has to start out unreachable, otherwise the wait after the frame would pass
        // without the frame having done anything.
        QVERIFY(!_page->grid()->directoryItems()[1].isReachable());
        // The PBX reports the change on the account's app WebSocket.
        Globals::sipSelected->startWSIfNeeded();
        // The socket has to be open before the frame is sent, as the frame has no other way to the
        // app.
        QVERIFY(siptest::SipFixture::waitOpen(Globals::sipSelected));
        const Json frame = sim::pbx::setPresence(*a(), QStringLiteral("1001"), QStringLiteral("Reachable"));
        QCOMPARE(dumpJson(frame["type"]), dumpJson(Json("CONTACT_STATUS")));
        _f->sip->wsA->send(frame);
        QVERIFY(waitFor([&] { return _page->grid()->directoryItems()[1].isReachable(); }));
        // Compared with the dot of the first tile rather than with a fixed colour; tileLooks()
        // pins the colour itself.
        QCOMPARE(ExtensionTileGrid::dotColor(_page->grid()->directoryItems()[1]),
                 ExtensionTileGrid::dotColor(_page->grid()->directoryItems()[0]));
        // A repeated fetch would come a little after the repaint, so it is given 700 ms to show up
        // before the counts are compared.
        testsupport::expectQuietFor(700ms);
        QCOMPARE(fetches(), before);
    }

    void tileLooks_data()
    {
        // The tile's colour follows busy and blocked, the dot follows the status alone. That is
        // why the blocked row expects a red tile together with a green dot.
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("blocked");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QColor>("tile");
        QTest::addColumn<bool>("greenDot");
        const QColor grey(0xE0, 0xE0, 0xE0), orange(0xFF, 0x98, 0x00), red(0xF4, 0x43, 0x36);
        QTest::newRow("idle, reachable") << false << false << "Reachable" << grey << true;
        // Three spellings, "Reachable", "reachable" and "REACHABLE", all have to give the green
        // dot.
        QTest::newRow("lower case counts") << false << false << "reachable" << grey << true;
        QTest::newRow("busy") << true << false << "Unavailable" << orange << false;
        QTest::newRow("blocked") << false << true << "REACHABLE" << red << true;
        // With both flags set the tile is orange, not red, and an empty status counts as not
        // reachable.
        QTest::newRow("busy wins over blocked") << true << true << "" << orange << false;
    }

    void tileLooks()
    {
        QFETCH(bool, busy);
        QFETCH(bool, blocked);
        QFETCH(QString, status);
        QFETCH(QColor, tile);
        QFETCH(bool, greenDot);
        ExtensionModel e(QStringLiteral("101"));
        // The busy column is carried by onHold.
        e.onHold = busy;
        e.isblocked = blocked;
        e.status = status;
        QCOMPARE(ExtensionTileGrid::tileColor(e), tile);
        // The comparison yields a bool, so one column covers both cases: any colour other than
        // this green counts as no green dot.
        QCOMPARE(ExtensionTileGrid::dotColor(e) == QColor(0x8B, 0xC3, 0x4A), greenDot);

        // Drawn: the tile's upper corner carries its colour.
        ExtensionTileGrid grid(nullptr, nullptr);
        grid.resize(400, 300);
        // The item goes into the first list, the fixed entries, so its tile is looked up in
        // section 0 below.
        grid.setSections({e}, {});
        const QImage shot = kittest::grab(&grid, QStringLiteral("tile"));
        const QRect r = grid.tileRect(0, QStringLiteral("101"));
        // The sample is read 6 pixels in and 30 down from the tile's corner and must hit plain
        // background; tile content moved there would fail the test with the colours still right.
        // Widget coordinates are used as pixel coordinates, which fits a device pixel ratio of 1.
        QCOMPARE(QColor(shot.pixel(r.left() + 6, r.top() + 30)), tile);
    }

    // By keyboard the grid is one Tab stop with a current tile: the arrows
    // move it within and across both grids, Enter and Space tap it, its name
    // says its number and state, and the focus look is painted round it.
    void tilesByKeyboard()
    {
        ZKFocusLook::install();
        std::vector<ExtensionModel> fixed{ExtensionModel(QStringLiteral("1")), ExtensionModel(QStringLiteral("2"))};
        std::vector<ExtensionModel> directory;
        for (int i = 0; i < 5; ++i) {
            ExtensionModel e(QString::number(201 + i));
            // Only index 1, number 202, is reachable, so the accessible name checked later shows
            // that the state is taken from the current tile.
            e.status = i == 1 ? QStringLiteral("Reachable") : QStringLiteral("Unavailable");
            directory.push_back(e);
        }
        QStringList tapped;
        QWidget window;
        // Gives the focus a place to start: the grid is entered by a real Tab, and the first
        // picture is taken while the grid has no ring.
        auto *before = new QPushButton(QStringLiteral("before"), &window);
        auto *grid = new ExtensionTileGrid(
            nullptr, [&tapped](const ExtensionModel &e) { tapped << e.number; }, &window);
        grid->setSections(fixed, directory);
        window.resize(1280, 720);
        before->setGeometry(0, 0, 100, 30);
        // At three tiles a row the fixed grid is 1 2 and the directory is 201 202 203 over 204
        // 205. heightForWidth leaves room for all of it, so no tile is cut off.
        grid->setGeometry(0, 40, 430, grid->heightForWidth(430)); // three tiles a row
        window.show();
        window.activateWindow();
        // Keyboard focus inside a window takes effect only once the window is active.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        before->setFocus(Qt::OtherFocusReason);
        // The reference picture for the ring check at the end; it has to be taken before the Tab.
        const QImage unfocused = kittest::grab(&window, QStringLiteral("tiles_unfocused"));
        QTest::keyClick(before, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), grid);
        QCOMPARE(grid->currentItem()->number, QStringLiteral("1"));

        // Right, Down into the directory at the same column, Down where no
        // tile lies below, Up into the fixed grid, Up at its top, the ends.
        const QStringList keys{"right", "down", "right", "down", "up", "up", "left", "end", "home"};
        // From 1: right gives 2, down keeps the second column and gives 202, right 203. Below 203
        // there is no tile, so down stays. Up from the third column lands on 2, the last of the
        // two fixed tiles, and up again stays there. Left gives 1, end jumps over both grids to
        // 205 and home returns to 1.
        const QStringList expected{"2", "202", "203", "203", "2", "2", "1", "205", "1"};
        for (int i = 0; i < keys.size(); ++i) {
            const Qt::Key key = keys[i] == "right"  ? Qt::Key_Right
                                : keys[i] == "left" ? Qt::Key_Left
                                : keys[i] == "down" ? Qt::Key_Down
                                : keys[i] == "up"   ? Qt::Key_Up
                                : keys[i] == "end"  ? Qt::Key_End
                                                    : Qt::Key_Home;
            QTest::keyClick(grid, key);
            QVERIFY2(grid->currentItem()->number == expected[i],
                     qPrintable(keys[i] + " gave " + grid->currentItem()->number));
        }
        // The loop ended on 1, so Down gives 201 and Right 202, the one reachable tile.
        QTest::keyClick(grid, Qt::Key_Down);
        QTest::keyClick(grid, Qt::Key_Right);
        QCOMPARE(grid->accessibleName(), QStringLiteral("202 · Available"));
        QTest::keyClick(grid, Qt::Key_Return);
        QTest::keyClick(grid, Qt::Key_Space);
        // One entry for Return and one for Space: each key taps once, and moving with the arrows
        // taps nothing.
        QCOMPARE(tapped, (QStringList{"202", "202"}));

        // The ring: drawn round the current tile, not round the others.
        QCOMPARE(ZKFocusLook::ringedWidget(), grid);
        const QImage focused = kittest::grab(&window, QStringLiteral("tiles_focused"));
        // The pictures show the whole window, while the tile's rectangle is relative to the grid,
        // so it is shifted by the grid's position.
        const QRect current = grid->currentTileRect().translated(grid->pos());
        // The look is painted outside the tile's edge, so the area compared is 6 pixels larger on
        // each side.
        const QRect ring = current.adjusted(-6, -6, 6, 6);
        QVERIFY2(kittest::countDiffering(unfocused, focused, ring, 16) > 100, "no focus look round the tile");
        // 205 lies directly under 202. Not one pixel may differ even around this close neighbour.
        const QRect other = grid->tileRect(1, QStringLiteral("205")).translated(grid->pos()).adjusted(-6, -6, 6, 6);
        QCOMPARE(kittest::countDiffering(unfocused, focused, other, 16), 0);
    }

    void pictureChoice_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("photo");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("expected"); // "user", "photo", "exten", "none"
        // All three sources are filled here; the rows that follow empty them one by one, so that
        // each next choice comes into play.
        QTest::newRow("user name wins over the photo") << "bob"
                                                       << "https://x.test/p.png"
                                                       << "101"
                                                       << "user";
        QTest::newRow("photo") << ""
                               << "https://x.test/p.png"
                               << "101"
                               << "photo";
        QTest::newRow("number") << ""
                                << ""
                                << "101"
                                << "exten";
        QTest::newRow("nothing") << ""
                                 << ""
                                 << ""
                                 << "none";
    }

    void pictureChoice()
    {
        QFETCH(QString, username);
        QFETCH(QString, photo);
        QFETCH(QString, number);
        QFETCH(QString, expected);
        // An address built from the number alone points at the PBX of the selected join, so a join
        // has to be selected first.
        _f->addJoin(a(), true);
        // The page is not shown: the address is worked out from the model and the selected join,
        // without a loaded directory.
        ExtensionsGridView page;
        ExtensionModel e(number);
        e.username = username;
        e.photo = photo;
        const QString address = page.pictureAddressOf(e);
        // The user picture and the fallback live under the uploads base, a photo is used as it
        // stands, and the exten picture comes from the PBX's own host and port.
        const QString uploads = Endpoints::uploadsBase();
        if (expected == QLatin1String("user"))
            QCOMPARE(address, uploads + QStringLiteral("/images/bob.png"));
        else if (expected == QLatin1String("photo"))
            QCOMPARE(address, photo);
        else if (expected == QLatin1String("exten"))
            QCOMPARE(address, QStringLiteral("https://%1:%2/images/exten-101.png").arg(a()->host()).arg(_f->pbx->port));
        else
            QCOMPARE(address, uploads + QStringLiteral("/images/no-image-profile.jpg"));
    }

    void tapsAndDialRequests_data()
    {
        QTest::addColumn<QString>("how"); // "tap" or a "dial" message
        QTest::addColumn<QString>("number");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("home"); // the action posted on the home stream, or ""
        QTest::addColumn<bool>("sheet");
        const QString self = QStringLiteral("%1");
        // "%1" holds the place of the account, whose host is not known while the rows are made;
        // the test fills it in.
        QTest::newRow("tap reachable") << "tap"
                                       << "201" << QStringList{"%1 201 audio"} << "" << false;
        QTest::newRow("tap offline says so") << "tap"
                                             << "202" << QStringList{} << "error_message" << false;
        // 203 is as unreachable as 202 but has the assistant enabled, so the tap opens the chat
        // instead of reporting an error.
        QTest::newRow("tap offline with assistant") << "tap"
                                                    << "203" << QStringList{} << "show_ai_chat" << false;
        QTest::newRow("tap Support") << "fixed"
                                     << "100" << QStringList{} << "" << false;
        QTest::newRow("tap 911") << "fixed"
                                 << "911" << QStringList{} << "" << true;
        // 201 is in the directory, and a call to a directory entry is made as audio whatever
        // hasvideo says. The next row dials a number outside the directory, where hasvideo
        // decides.
        QTest::newRow("dial reachable with video is audio") << "action=dial&number=201&hasvideo=true"
                                                            << "" << QStringList{"%1 201 audio"} << "" << false;
        QTest::newRow("dial another number keeps video") << "action=dial&number=5550100&hasvideo=true"
                                                         << "" << QStringList{"%1 5550100 video"} << "" << false;
        QTest::newRow("dial another number, audio") << "action=dial&number=5550100&hasvideo=false"
                                                    << "" << QStringList{"%1 5550100 audio"} << "" << false;
        QTest::newRow("dial offline says so") << "action=dial&number=202&hasvideo=true"
                                              << "" << QStringList{} << "error_message" << false;
        // A dial request for 911 opens the same sheet as the tap on the fixed tile and places no
        // call by itself.
        QTest::newRow("dial 911") << "action=dial&number=911&hasvideo=false"
                                  << "" << QStringList{} << "" << true;
        QTest::newRow("dial empty") << "action=dial&number=&hasvideo=false"
                                    << "" << QStringList{} << "" << false;
    }

    void tapsAndDialRequests()
    {
        QFETCH(QString, how);
        QFETCH(QString, number);
        QFETCH(QStringList, calls);
        QFETCH(QString, home);
        QFETCH(bool, sheet);
        // One record for each outcome: reachable, unreachable, and unreachable with the assistant
        // enabled.
        a()->extensions = {exten("201", "Amy", "Reachable"), exten("202", "Ben", "Unavailable"),
                           exten("203", "Bot", "Unavailable", "1")};
        QVERIFY(openLoaded(3));
        // "tap" goes to the directory section and "fixed" to section 0. Any other text is itself
        // the message and is posted unchanged on the extensions stream.
        if (how == QLatin1String("tap"))
            tapTile(number);
        else if (how == QLatin1String("fixed"))
            tapTile(number, 0);
        else
            Globals::app().extensionsStreamController.post(how);

        for (QString &c : calls) {
            // QString::arg warns when the text has no place marker, so only entries that contain
            // one are filled in.
            if (c.contains(QLatin1String("%1")))
                c = c.arg(account());
        }
        // Only what is expected to happen can be waited for. Rows that expect no call and no sheet
        // rest on the quiet period below, which also gives a surplus call time to appear.
        if (!calls.isEmpty())
            QVERIFY(waitFor([&] { return !_f->calls().isEmpty(); }));
        if (sheet)
            QVERIFY(waitFor([&] { return dial911Button() != nullptr; }));
        testsupport::expectQuietFor(150ms);
        QCOMPARE(_f->calls(), calls);
        // Checked for every row, so a sheet that opens beside a call or an error fails too.
        QCOMPARE(_page->emergencySheet() != nullptr, sheet);
        QStringList posted = jointest::actions(_f->pbx->home);
        // Other actions may be on the home stream, so a row without an expected action rules out
        // the chat here and the "202 is unavailable" message further down.
        if (home.isEmpty())
            QVERIFY2(!posted.contains(QStringLiteral("show_ai_chat")), qPrintable(posted.join(QLatin1Char(','))));
        else
            QVERIFY(posted.contains(home));
        // An extension nobody answers at is named once, with the reason.
        const QString unavailable = busMessage(QStringLiteral("error_message"),
                                               {{QStringLiteral("message"), QStringLiteral("202 is unavailable")}});
        QCOMPARE(_f->pbx->home.count(unavailable), home == QLatin1String("error_message") ? 1 : 0);
        if (!home.isEmpty() && home != QLatin1String("error_message"))
            QVERIFY(!posted.contains(QStringLiteral("error_message")));
        // Only the row with the empty number matches "number=&". Such a request has to be dropped
        // before the PBX is asked about it.
        if (how.contains(QLatin1String("number=&")))
            QVERIFY(a()->receivedOfType(QStringLiteral("GET_EXTENSION")).empty());
    }

    // "Dial 911" tells the front desk, then hands the join's emergency number to the
    // telephone handler, also when the notice is refused; a number that is not made
    // of dialling characters is not handed on.
    void emergency_data()
    {
        QTest::addColumn<QString>("tel");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("opened"); // "" when nothing may be opened
        QTest::newRow("911") << "911" << false << "tel:911";
        QTest::newRow("refused notice") << "911" << true << "tel:911";
        // A bare "#" would begin the fragment of a URL and cut the number short, so "*12#3" has to
        // go out as "*12%233".
        QTest::newRow("hash is escaped") << "*12#3" << false << "tel:*12%233";
        QTest::newRow("plus") << "+15550100" << false << "tel:+15550100";
        // The ";" is no dialling character, and neither are the slashes and letters or the spaces
        // in the rows after it. The whole number is turned down then, not trimmed to its usable
        // part.
        QTest::newRow("parameters are refused") << "911;phone-context=x" << false << "";
        QTest::newRow("a web address is refused") << "//evil.test/x" << false << "";
        QTest::newRow("blank") << "9 1 1" << false << "";
    }

    void emergency()
    {
        QFETCH(QString, tel);
        QFETCH(bool, refused);
        QFETCH(QString, opened);
        if (refused)
            _f->pbx->sim->state<sim::CentralActions>().refuse(QStringLiteral("hotel"), QStringLiteral("911_NOTIFY"),
                                                              500);
        a()->extensions = {exten("201", "Amy", "Reachable")};
        QVERIFY(openLoaded(1));
        // Set after the load and before the tap. The fixed tile keeps the number 911 in every row;
        // what is dialled comes from this field of the selected join.
        Globals::sipjoinSelected->tel_911 = tel;
        tapTile(QStringLiteral("911"), 0);
        QVERIFY(waitFor([&] { return dial911Button() != nullptr; }));
        QLabel *text = _page->emergencySheet()->findChild<QLabel *>();
        QCOMPARE(text->text(), QStringLiteral("Front desk will be notified for quick response."));
        kittest::tap(dial911Button());
        // The sheet closes on the tap, before the outcome of the notice and the launch is looked
        // at.
        QVERIFY(waitFor([&] { return !_page->emergencySheet(); }));

        auto &notices = _f->pbx->sim->state<sim::EmergencyNotices>().notices;
        // Ends on either outcome, an opened address or the console line about a failed launch, so
        // rows that expect a refusal do not have to run into a timeout.
        const auto done = [&] {
            return _f->launcher->opened.size() + int(_f->pbx->console.contains(QStringLiteral("Could not launch "))) >
                   0;
        };
        QVERIFY(waitFor(done));
        // The notice comes before the hand-over to the telephone handler, so once that is done the
        // notice can be checked without another wait.
        if (!refused) {
            QCOMPARE(notices.size(), 1u);
            QCOMPARE(notices[0].username, QStringLiteral("ann"));
            QCOMPARE(dumpJson(notices[0].data["hostname"]), dumpJson(Json(ss(a()->host()))));
            QVERIFY(_f->snacks.isEmpty());
        } else {
            // The refused notice is not stored and the user is told of the error, yet this row
            // still expects "tel:911" to be opened below.
            QVERIFY(notices.empty());
            QCOMPARE(_f->snacks, QStringList{QStringLiteral("There was an error processing your request. Admin has "
                                                            "been notified. Please try again later or email ") +
                                             Endpoints::supportEmail()});
        }
        if (opened.isEmpty()) {
            QVERIFY(_f->launcher->opened.isEmpty());
            QVERIFY(_f->pbx->console.contains(QStringLiteral("Could not launch ")));
        } else {
            QCOMPARE(_f->launcher->opened.size(), 1);
            // Fully encoded, so that the escaped "#" is compared as "%23".
            QCOMPARE(_f->launcher->opened[0].url.toString(QUrl::FullyEncoded), opened);
            QCOMPARE(_f->launcher->opened[0].url.scheme(), QStringLiteral("tel"));
        }
        // The emergency number goes through the launcher alone; no SIP call may be placed beside
        // it.
        QVERIFY(_f->calls().isEmpty());
    }

    // A load started before a newer one is dropped when it ends late; while a load
    // runs only the fixed entries show.
    void newestLoadWins()
    {
        a()->extensions = {exten("201", "Old", "Reachable")};
        int asked = 0;
        a()->answerDelay = [&asked](const Json &request) {
            // Other request types are answered without delay, so joining is not slowed and does
            // not count towards asked.
            if (request.value("type", std::string()) != "MORE_MYCONTACT_EXTENSIONS")
                return 0ms;
            // The first directory request takes 900 ms and later ones 300 ms. The second, sent as
            // soon as the first has arrived, is therefore answered about 600 ms before it.
            return ++asked == 1 ? 900ms : 300ms;
        };
        _f->addJoin(a(), true);
        // openLoaded() does not fit here: it would wait for the first load to end, while the
        // reload has to fall into it.
        _page = new ExtensionsGridView();
        _f->show(_page);
        QVERIFY(waitFor([&] { return a()->receivedOfType(QStringLiteral("MORE_MYCONTACT_EXTENSIONS")).size() == 1; }));
        // Changed only after the first request has arrived, so the two loads can be told apart by
        // their numbers.
        a()->extensions = {exten("301", "New", "Reachable"), exten("302", "New too", "Unavailable")};
        Globals::app().mainStreamController.post(busMessage(BusAction::reload));
        QVERIFY(waitFor([&] { return a()->receivedOfType(QStringLiteral("MORE_MYCONTACT_EXTENSIONS")).size() == 2; }));
        // The second request is still held back by its 300 ms here, so both loads are running and
        // neither may have filled the directory.
        QVERIFY(_page->grid()->directoryItems().empty());
        QCOMPARE(_page->grid()->fixedItems().size(), 2u);
        QVERIFY(waitFor([&] { return _page->grid()->directoryItems().size() == 2; }));
        // Longer than the roughly 600 ms the first answer is still out, so it arrives before the
        // numbers are compared.
        testsupport::expectQuietFor(900ms);
        QCOMPARE(numbers(_page->grid()->directoryItems()), (QStringList{"301", "302"}));
    }

    // Three joins, the selected one unreachable: it is reported "DISCONNECTED" and the
    // later approved join in map order takes over.
    void unreachableJoinMovesOn()
    {
        // Approved and reachable, yet it must not be chosen, since the search goes on from the
        // dead join and not from the start of the map. The checks below expect it unselected and
        // unchanged.
        auto first = _f->addJoin(a(), false);
        // Nothing answers at this host, so the join model is put together by hand together with
        // its account.
        auto dead = std::make_shared<SipJoinModel>(_f->pbx->unusedHost(), QStringLiteral("APPROVED"));
        Globals::sip_joins.insert(dead->hostname, dead);
        auto deadAccount = std::make_shared<SipModel>();
        deadAccount->sip_server = dead->hostname;
        deadAccount->auth_user = QStringLiteral("301");
        Globals::sips.push_back(deadAccount);
        auto later = _f->addJoin(b(), false);
        // The joins above were added without being selected; join and account are set as a pair so
        // that both point at the dead host.
        Globals::sipjoinSelected = dead;
        Globals::sipSelected = deadAccount;

        _page = new ExtensionsGridView();
        _f->show(_page);
        QVERIFY(waitFor([&] { return jointest::actions(_f->pbx->home).contains(QStringLiteral("joined")); }));
        QCOMPARE(_f->snacks, QStringList{QStringLiteral("505.276: No network connection!")});
        // Compares the shared pointers: the very model held by the joins is selected, not a copy
        // of it.
        QCOMPARE(Globals::sipjoinSelected, later);
        QCOMPARE(Globals::sipSelected->sip_server, b()->host());
        // The account has to move along with the join; "301" belonged to the dead one.
        QCOMPARE(Globals::sipSelected->auth_user, QStringLiteral("201"));
        QCOMPARE(dead->status, QStringLiteral("DISCONNECTED"));
        QCOMPARE(first->status, QStringLiteral("APPROVED"));
        const auto &reports = _f->pbx->sim->state<sim::MyPhoneJoins>().reports;
        // A single report, for the dead join: moving on to the next one sends no status for the
        // others.
        QCOMPARE(reports.size(), 1u);
        QCOMPARE(dumpJson(reports[0][ss(dead->hostname)]["status"]), dumpJson(Json("DISCONNECTED")));
        // The new choice is also written to the preferences.
        QCOMPARE(_f->pbx->fake().getString(QStringLiteral("sip_selected_hostname")).value_or(QString()), b()->host());
    }

    void unreachableOnlyJoinShowsTheCard()
    {
        auto dead = std::make_shared<SipJoinModel>(_f->pbx->unusedHost(), QStringLiteral("APPROVED"));
        Globals::sip_joins.insert(dead->hostname, dead);
        Globals::sipjoinSelected = dead;
        _page = new ExtensionsGridView();
        _f->show(_page);
        QVERIFY(waitFor([&] { return !_page->showsDirectory(); }));
        // The selection falls back to a join with an empty host name, not to a null pointer, so
        // code that reads its fields keeps working.
        QVERIFY(Globals::sipjoinSelected->hostname.isEmpty());
        QVERIFY(!jointest::actions(_f->pbx->home).contains(QStringLiteral("joined")));
    }

    // Without a join the page makes the default join, unless the joins hold it disconnected.
    void defaultJoin_data()
    {
        QTest::addColumn<QString>("held"); // "none", "disconnected", "nohost"
        QTest::addColumn<bool>("joins");
        QTest::newRow("no joins: the default join is made") << "none" << true;
        QTest::newRow("held disconnected: none") << "disconnected" << false;
        QTest::newRow("no default host: none") << "nohost" << false;
    }

    void defaultJoin()
    {
        QFETCH(QString, held);
        QFETCH(bool, joins);
        // In the "nohost" row defaultJoinHostname is not set, which leaves the page nothing to
        // join.
        if (held != QLatin1String("nohost"))
            Globals::defaultJoinHostname = a()->host();
        // The held join has the same host as the default one. Its "DISCONNECTED" status is what
        // keeps the page from joining that host again.
        if (held == QLatin1String("disconnected"))
            _f->addJoin(a(), false, QStringLiteral("DISCONNECTED"));
        _page = new ExtensionsGridView();
        _f->show(_page);
        // Checked right after showing, without a wait: the card is there from the start, also in
        // the row where the default join follows.
        QVERIFY(!_page->showsDirectory());
        QLabel *text = _page->noJoinCard()->findChild<QLabel *>(QStringLiteral("noJoinText"));
        QCOMPARE(text->text(), QStringLiteral("You haven\u2019t joined any providers yet. Tap Joins to add one."));
        if (joins) {
            QVERIFY(waitFor([&] { return jointest::actions(_f->pbx->home).contains(QStringLiteral("loaded")); }));
            // Made and joined, then joined again by the reload of the joins.
            QVERIFY(!a()->receivedOfType(QStringLiteral("join")).empty());
            QVERIFY(Globals::sip_joins.contains(a()->host()));
            QCOMPARE(Globals::sipjoinSelected->hostname, a()->host());
        } else {
            // That nothing is joined cannot be waited for, so 400 ms are allowed for a wrong
            // attempt to reach the PBX.
            testsupport::expectQuietFor(400ms);
            QVERIFY(a()->receivedOfType(QStringLiteral("join")).empty());
            // Guards the row without a default host: no join may be filed under an empty host
            // name.
            QVERIFY(!Globals::sip_joins.contains(QString()));
        }
        // The fixed entries are made only when the page is made.
        _page->rebuild();
        testsupport::expectQuietFor(50ms);
        QVERIFY(_page->grid()->fixedItems().empty());
    }

    void floatingButtons_data()
    {
        QTest::addColumn<bool>("joined");
        QTest::addColumn<QStringList>("actions");
        // The order is that of the buttons in the column; draggingTheButtons() relies on the
        // search button being the second.
        QTest::newRow("with a join") << true
                                     << QStringList{"show_extensions", "search_extension", "dialpad", "show_contacts",
                                                    "show_joins"};
        QTest::newRow("without") << false << QStringList{"show_joins"};
    }

    void floatingButtons()
    {
        QFETCH(bool, joined);
        QFETCH(QStringList, actions);
        if (joined)
            _f->addJoin(a(), true);
        _page = new ExtensionsGridView();
        _f->show(_page);
        const QList<QWidget *> buttons = _page->floatingButtons()->buttons();
        QCOMPARE(buttons.size(), actions.size());
        // The cast is unchecked, so everything the column returns from buttons() has to be a
        // QAbstractButton.
        for (QWidget *button : buttons)
            static_cast<QAbstractButton *>(button)->click();
        QVERIFY(waitFor([&] { return jointest::actions(_f->pbx->home).size() >= actions.size(); }));
        // The stream may carry further actions, so only the first ones, as many as there are
        // buttons, are compared, in click order.
        QCOMPARE(jointest::actions(_f->pbx->home).mid(0, actions.size()), actions);
        // Kept clear of the bottom edge, and inside the page when dragged off it.
        DraggableButtonColumn *column = _page->floatingButtons();
        QVERIFY(column->geometry().bottom() <= _page->height() - 90);
        // Far beyond the window, so the column has to be held back in both directions, and still
        // 90 pixels above the bottom edge.
        column->moveWithin(QPoint(5000, 5000));
        QVERIFY(_page->rect().contains(column->geometry()));
        QVERIFY(column->geometry().bottom() <= _page->height() - 90);
    }

    // A drag that begins on a button moves the column and is no click.
    void draggingTheButtons()
    {
        _f->addJoin(a(), true);
        _page = new ExtensionsGridView();
        _f->show(_page);
        DraggableButtonColumn *column = _page->floatingButtons();
        // Index 1 is the button that posts "search_extension", the action that must stay away
        // after the drag.
        QWidget *search = column->buttons()[1];
        const QPoint start = column->pos();
        const QPoint grip = search->rect().center();
        // Kept in screen coordinates, because the button moves along with the drag and its own
        // coordinates shift under the pointer.
        const QPoint pressedAt = search->mapToGlobal(grip);
        QTest::mousePress(search, Qt::LeftButton, Qt::NoModifier, grip);
        // A hand's path on the screen: each point is where the button is now.
        for (int step = 1; step <= 5; ++step)
            QTest::mouseMove(search, search->mapFromGlobal(pressedAt - QPoint(step * 30, step * 20)));
        QTest::mouseRelease(search, Qt::LeftButton, Qt::NoModifier,
                            search->mapFromGlobal(pressedAt - QPoint(150, 100)));
        testsupport::expectQuietFor(50ms);
        // The column has to cover the pointer's full path, with nothing lost to a distance that
        // first has to be passed before a drag counts.
        QCOMPARE(column->pos(), start - QPoint(150, 100));
        QVERIFY(!jointest::actions(_f->pbx->home).contains(QStringLiteral("search_extension")));
        // A plain tap still is one.
        kittest::tap(search);
        QVERIFY(waitFor([&] { return jointest::actions(_f->pbx->home).contains(QStringLiteral("search_extension")); }));
    }

    // The page keeps its subscriptions while hidden; a return to the foreground reloads.
    // A join that failed is shown as failed, never as no join; "Try again"
    // and the page's refresh join it again once its PBX answers.
    void failedJoinIsTriedAgain_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("refresh"); // the page's refresh, else "Try again"
        // Four ways for the join to fail, two for each way of trying again.
        QTest::newRow("500, Try again") << "500" << false;
        QTest::newRow("closed, Try again") << "close" << false;
        QTest::newRow("stall, the refresh") << "stall" << true;
        QTest::newRow("cut JSON, the refresh") << "cut" << true;
    }
    void failedJoinIsTriedAgain()
    {
        QFETCH(QString, fault);
        QFETCH(bool, refresh);
        // Lets the stalled answer run out after 300 ms instead of the usual timeout.
        common::pbxApiTimeout = 300ms;
        // The body of the 500 answer claims statusCode 200, so the HTTP status has to count. The
        // last answer breaks off in the middle of its JSON.
        const sim::Response answer = fault == QLatin1String("500")     ? sim::Response::json({{"statusCode", 200}}, 500)
                                     : fault == QLatin1String("close") ? sim::Response::close()
                                     : fault == QLatin1String("stall") ? sim::Response::stall()
                                                                       : sim::Response::text(R"({"statusCode":20)");
        // Stays in force for each POST to /join until clearAnswers(), so attempts the page makes
        // on its own fail as well.
        a()->http().answerAlways("POST", QStringLiteral("/join"), answer);
        auto join = std::make_shared<SipJoinModel>(a()->host(), QStringLiteral("APPROVED"));
        // The keys are those of the PBX itself. The failure comes from the set answer alone, and
        // the same model can join once that is cleared.
        join->kiv_key = a()->kivKey;
        join->kiv_iv = a()->kivIv;
        join->apikey = a()->apiKey;
        Globals::sip_joins.insert(join->hostname, join);
        // Fails once before the page is made, so the page meets a join already marked as failed.
        QCOMPARE(testsupport::await(join->join(QStringLiteral("from test:"), false), "the join that fails"), 0);
        QVERIFY(join->joinFailed);

        _page = new ExtensionsGridView();
        _f->show(_page);
        auto *text = _page->noJoinCard()->findChild<QLabel *>(QStringLiteral("noJoinText"));
        auto *again = _page->noJoinCard()->findChild<QWidget *>(QStringLiteral("retryJoins"));
        const QString failed =
            QStringLiteral("Could not connect to %1. Tap Try again to connect again.").arg(a()->host());
        // Text and button are waited for together: the card shares its label with the no-join
        // text, and the retry button belongs to the failed state.
        QVERIFY(waitFor([&] { return text->text() == failed && again->isVisible(); }));
        QVERIFY(!_page->showsDirectory());
        const QImage shot = _f->window->grab().toImage();
        QCOMPARE(shot.size(), QSize(800, 700));

        // The PBX answers again.
        a()->http().clearAnswers();
        // Counted after the failures, so that the next attempt can be told apart from them.
        const std::size_t joinsBefore = a()->receivedOfType(QStringLiteral("join")).size();
        if (refresh)
            Globals::app().extensionsStreamController.post(busMessage(BusAction::reload));
        else
            kittest::tap(again);
        QVERIFY(waitFor([&] { return jointest::actions(_f->pbx->home).contains(QStringLiteral("joined")); }));
        // Exactly one more request: the retry must not join twice.
        QCOMPARE(a()->receivedOfType(QStringLiteral("join")).size(), joinsBefore + 1);
        QVERIFY(!join->joinFailed);
        // The failed model itself is joined and selected, not replaced by a new one.
        QCOMPARE(Globals::sipjoinSelected, join);
        QCOMPARE(Globals::sipSelected->sip_server, a()->host());
        QVERIFY(waitFor([&] { return _page->showsDirectory(); }));
    }

    void resumeReloads()
    {
        a()->extensions = {exten("201", "Amy", "Reachable")};
        QVERIFY(openLoaded(1));
        _f->lifecycle->set(platform::AppLifecycleState::inactive);
        QVERIFY(_page->lastLifecycleState() == platform::AppLifecycleState::inactive);
        // Going inactive must not load. A wrong request gets 50 ms to arrive before the count is
        // expected to be still 1.
        testsupport::expectQuietFor(50ms);
        QCOMPARE(a()->receivedOfType(QStringLiteral("MORE_MYCONTACT_EXTENSIONS")).size(), 1u);
        // Coming back brings the second request, with no message posted by the test.
        _f->lifecycle->set(platform::AppLifecycleState::resumed);
        QVERIFY(waitFor([&] { return a()->receivedOfType(QStringLiteral("MORE_MYCONTACT_EXTENSIONS")).size() == 2; }));
        // Hidden, the page still has to answer the stream: the posted reload brings the third
        // request.
        _page->hide();
        Globals::app().extensionsStreamController.post(busMessage(BusAction::reload_extensions));
        QVERIFY(waitFor([&] { return a()->receivedOfType(QStringLiteral("MORE_MYCONTACT_EXTENSIONS")).size() == 3; }));
    }
};

// The class with Q_OBJECT lives in a .cpp file, so moc's output has to be included at the end,
// where the class is already declared.
QUORVEL_TEST_MAIN(TestListsDirectory)
#include "tst_lists_directory.moc"
