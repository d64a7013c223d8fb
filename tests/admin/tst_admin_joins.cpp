// The joins page against the simulator over TLS; a PBX that is down is a loopback address where nothing listens.
#include "app/globals/bus_actions.h"
#include "app/globals/common.h"
#include "app/globals/globals.h"
#include "app/models/sip/sipJoinModel.h"
#include "app/models/sip/sipModel.h"
#include "app/ui/components/pictureCache.h"
#include "app/widgets/mySipAccount/joinLogo.h"
#include "app/widgets/mySipAccount/mySIPJoinsPage.h"
#include "sim/central/central_actions.h"
#include "sim/central/myphone_joins.h"
#include "tests/kit1/kit_test_util.h"
#include "tests/lists/listsFixture.h"
#include "tests/sipaccounts/sipFixture.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_main.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace std::chrono_literals;
using liststest::waitFor;

class TestAdminJoins final : public QObject {
    Q_OBJECT

    std::unique_ptr<liststest::ListsFixture> _f;
    QPointer<MySIPJoinsPage> _page;

    sim::PbxServer *a() { return _f->pbx->a; }
    sim::PbxServer *b() { return _f->pbx->b; }
    sim::MyPhoneJoins &central() { return _f->pbx->sim->state<sim::MyPhoneJoins>(); }
    int joinRequests() { return _f->pbx->sim->log().count(a()->http().name(), QStringLiteral("/join"), "POST"); }

    // The user's joins as the central API hands them out, in this order.
    void centralJoins(const QList<QPair<QString, QString>> &joins)
    {
        Json all = Json::object();
        for (const auto &[host, status] : joins)
            all[ss(host)] = Json::object({{"hostname", ss(host)}, {"status", ss(status)}});
        central().joins[QStringLiteral("ann")] = all;
    }

    // The page at the app's default size; before runs after it is made, before
    // its first turn of the event loop.
    void open(const std::function<void()> &before = {})
    {
        _page = new MySIPJoinsPage();
        if (before)
            before();
        _f->show(_page, QSize(1280, 720));
    }

    bool settled(int rows)
    {
        return waitFor([&] {
            const QList<QWidget *> cards = _page->rowCards();
            return !_page->isLoading() && cards.size() == rows &&
                   std::all_of(cards.begin(), cards.end(), [](QWidget *c) { return c->isVisible(); });
        });
    }

    QWidget *row(const QString &host) const
    {
        for (QWidget *card : _page->rowCards()) {
            if (card->property("hostname").toString() == host)
                return card;
        }
        return nullptr;
    }

    QStringList menuTexts() const
    {
        QStringList out;
        if (_page->menuSheet()) {
            for (const QPushButton *b : _page->menuSheet()->findChildren<QPushButton *>())
                out << b->text();
        }
        return out;
    }

    // The heading the join's row is listed under ("" when it is not listed).
    QString groupOf(const QString &host) const
    {
        QWidget *card = row(host);
        if (!card || !card->isVisible())
            return {};
        const int at = card->mapTo(_page, QPoint(0, 0)).y();
        QString heading;
        int best = -1;
        for (const QLabel *label : _page->findChildren<QLabel *>()) {
            if (!label->isVisible() ||
                (label->text() != QLatin1String("CONNECTED") && label->text() != QLatin1String("DISCONNECTED")))
                continue;
            const int y = label->mapTo(_page, QPoint(0, 0)).y();
            if (y < at && y > best) {
                best = y;
                heading = label->text();
            }
        }
        return heading;
    }

    void tapMenuOf(const QString &host)
    {
        QWidget *card = row(host);
        QVERIFY(card);
        auto *more = card->findChild<QAbstractButton *>(QStringLiteral("joinMore"));
        QVERIFY(more);
        more->click();
        QVERIFY2(waitFor([&] { return _page->menuSheet() != nullptr; }), "the row menu opens");
    }

    void tapMenuButton(const QString &title)
    {
        for (QPushButton *b : _page->menuSheet()->findChildren<QPushButton *>()) {
            if (b->text() == title) {
                b->click();
                return;
            }
        }
        QFAIL(qPrintable(QStringLiteral("no menu button ") + title));
    }

private Q_SLOTS:
    void init()
    {
        _f = std::make_unique<liststest::ListsFixture>();
        QVERIFY(_f->start());
        MySIPJoinsPage::requestSheetDelay = 20ms;
    }

    void cleanup()
    {
        delete _page;
        const QStringList problems = _f->problems();
        _f.reset();
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    // Without joins the page adds the sign-in's default join, unless the
    // user disconnected from it; without one it says how to find a server.
    void defaultJoin_data()
    {
        QTest::addColumn<QString>("defaultHost"); // "A": PBX A's host name
        QTest::addColumn<bool>("storedDisconnected");
        QTest::addColumn<bool>("joined");
        QTest::newRow("added") << "A" << false << true;
        QTest::newRow("stored as disconnected") << "A" << true << false;
        QTest::newRow("none") << "" << false << false;
        QTest::newRow("not a host name") << "a.com/x@b" << false << false;
    }
    void defaultJoin()
    {
        QFETCH(QString, defaultHost);
        QFETCH(bool, storedDisconnected);
        QFETCH(bool, joined);
        Globals::defaultJoinHostname = defaultHost == QLatin1String("A") ? a()->host() : defaultHost;
        open([&] {
            // Held by the time the default join looks, on the next turn.
            if (storedDisconnected)
                Globals::sip_joins.insert(a()->host(),
                                          std::make_shared<SipJoinModel>(a()->host(), QStringLiteral("DISCONNECTED")));
        });
        if (joined) {
            QVERIFY(settled(1));
            QCOMPARE(row(a()->host())->findChild<QLabel *>(QStringLiteral("joinTitle"))->text(), a()->host());
            QCOMPARE(Globals::sip_joins.find(a()->host())->get()->status, QStringLiteral("APPROVED"));
        } else {
            testsupport::expectQuietFor(300ms);
            QVERIFY(!_page->isLoading());
        }
        // Joined as it is added (and again by the reload that follows), or not at all.
        QCOMPARE(a()->receivedOfType(QStringLiteral("join")).empty(), !joined);
        if (storedDisconnected)
            QCOMPARE(Globals::sip_joins.find(a()->host())->get()->status, QStringLiteral("DISCONNECTED"));
        // Nothing but the central API hears of a name that is no host name.
        if (!defaultHost.isEmpty())
            QCOMPARE(_f->pbx->sim->log().count(defaultHost), 0);

        if (!joined && !storedDisconnected && defaultHost.isEmpty()) {
            auto *line = _page->findChild<QLabel *>(QStringLiteral("joinsEmptyLine"));
            QVERIFY(line->isVisible());
            QVERIFY(line->text().startsWith(QStringLiteral("Tap search ")));
            QVERIFY(line->text().endsWith(QStringLiteral(" to connect to a server...")));
            // Painted: the line's dark text stands in the middle of the page.
            const QImage shot = _f->window->grab().toImage();
            QVERIFY(kittest::countNear(shot, Qt::black, 90, line->geometry()) > 100);
        }
    }

    // The groups, the titles, the shadows and the list's width, as painted.
    void listLooks()
    {
        centralJoins({{a()->host(), QStringLiteral("WAITING_APPROVAL")}});
        Json &mine = central().joins[QStringLiteral("ann")];
        mine[ss(a()->host())]["name"] = "Front Office";
        open();
        QVERIFY(settled(1));
        QWidget *card = row(a()->host());
        QCOMPARE(card->findChild<QLabel *>(QStringLiteral("joinTitle"))->text(), QStringLiteral("Front Office"));
        QStringList headings;
        for (const QLabel *l : _page->findChildren<QLabel *>()) {
            if (l->isVisible() &&
                (l->text() == QLatin1String("CONNECTED") || l->text() == QLatin1String("DISCONNECTED")))
                headings << l->text();
        }
        QCOMPARE(headings, QStringList{QStringLiteral("DISCONNECTED")});

        const QImage shot = _f->window->grab().toImage();
        if (qEnvironmentVariableIsSet("QUORVEL_SHOT_DIR"))
            shot.save(qEnvironmentVariable("QUORVEL_SHOT_DIR") + QStringLiteral("/joins.png"));
        QCOMPARE(shot.size(), QSize(1280, 720));
        // An orange shadow around the waiting join's card.
        const QRect around = QRect(card->mapTo(_f->window.get(), QPoint(0, 0)), card->size()).adjusted(-8, -8, 8, 8);
        QVERIFY(kittest::countNear(shot, QColor(0xFF, 0x98, 0x00), 60, around) > 20);
        // The list is 430 wide and white; the area to its right is not the list.
        QCOMPARE(_page->findChild<QWidget *>(QStringLiteral("joinsList"))->width(), 430);
        QCOMPARE(QColor(shot.pixel(200, 700)), QColor(Qt::white));
        QCOMPARE(QColor(shot.pixel(425, 700)), QColor(Qt::white));
        QVERIFY(QColor(shot.pixel(700, 700)) != QColor(Qt::white));
        // No logo answer yet, or none: the no-image picture.
        auto *logo = card->findChild<JoinLogo *>();
        QVERIFY(logo);
        QCOMPARE(logo->address(), QStringLiteral("https://%1:%2/logo").arg(a()->host()).arg(_f->pbx->port));
    }

    void noLogoIsTheNoImagePicture()
    {
        JoinLogo logo{QString()};
        QVERIFY(!logo.showsPicture());
        const QImage painted = kittest::grab(&logo, QStringLiteral("no-logo"));
        QImage expected = QImage(JoinLogo::noImage).scaled(JoinLogo::side, JoinLogo::side);
        QVERIFY(!expected.isNull());
        QCOMPARE(QColor(painted.pixel(25, 40)), QColor(expected.pixel(25, 40)));
    }

    // A tap on a row joins that server and selects it, or says it is not there.
    void rowTap()
    {
        const QString down = _f->pbx->unusedHost();
        centralJoins({{a()->host(), QStringLiteral("APPROVED")}, {down, QStringLiteral("APPROVED")}});
        open();
        QVERIFY(settled(2));
        kittest::tap(row(down));
        QVERIFY(
            waitFor([&] { return _f->snacks.contains(QStringLiteral("2419: Selected server is NOT available!")); }));
        QVERIFY(!jointest::actions(_f->pbx->home).contains(BusAction::joined));

        kittest::tap(row(a()->host()));
        // The fake SIP agents answer the registrations that the tap waits for.
        QVERIFY(waitFor([&] {
            for (const auto &sip : Globals::sips) {
                if (sip->sip_server == a()->host())
                    siptest::SipFixture::registerAccount(sip);
            }
            return jointest::actions(_f->pbx->home).contains(BusAction::joined);
        }));
        QVERIFY(_f->snacks.contains(QStringLiteral("Loading...")));
        QCOMPARE(Globals::sipjoinSelected->hostname, a()->host());
        QCOMPARE(Globals::sipSelected->sip_server, a()->host());
    }

    void menus_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<QStringList>("buttons");
        QTest::newRow("approved") << "APPROVED" << true << QStringList{"Disconnect"};
        QTest::newRow("waiting") << "WAITING_APPROVAL" << true << QStringList{"Connect", "Remove"};
        QTest::newRow("server down") << "APPROVED" << false << QStringList{"Remove"};
    }
    void menus()
    {
        QFETCH(QString, status);
        QFETCH(bool, reachable);
        QFETCH(QStringList, buttons);
        const QString host = reachable ? a()->host() : _f->pbx->unusedHost();
        centralJoins({{host, status}});
        open();
        QVERIFY(settled(1));
        const std::shared_ptr<SipJoinModel> join = *Globals::sip_joins.find(host);
        tapMenuOf(host);
        QCOMPARE(menuTexts(), buttons);
        QCOMPARE(join->pingOK, reachable);
        if (!reachable)
            QVERIFY(!join->connected);

        // Remove takes the join off the user's list.
        if (buttons.contains(QStringLiteral("Remove"))) {
            tapMenuButton(QStringLiteral("Remove"));
            QVERIFY(waitFor([&] {
                return !_page->menuSheet() && !Globals::sip_joins.contains(host) &&
                       !central().joins[QStringLiteral("ann")].contains(ss(host));
            }));
        }
    }

    // The row menu by keys: Space on the row's more button opens it with the
    // focus inside, Escape closes it and gives the focus back.
    void rowMenuByKeys()
    {
        centralJoins({{a()->host(), QStringLiteral("APPROVED")}});
        open();
        QVERIFY(settled(1));
        _page->window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(_page->window()));
        QWidget *card = row(a()->host());
        QVERIFY(card);
        auto *more = card->findChild<QAbstractButton *>(QStringLiteral("joinMore"));
        QVERIFY(more);
        QWidget *window = _page->window();
        const QRect area(more->mapTo(window, QPoint(0, 0)), more->size());
        const QImage before = window->grab().toImage();
        more->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        const QImage after = window->grab().toImage();
        // Its focus look stands out at 3:1 or more from what it painted.
        const double ratio = kittest::strongestContrastChange(before, after, area);
        QVERIFY2(ratio >= 3.0, qPrintable(QString::number(ratio)));
        QTest::keyClick(more, Qt::Key_Space);
        QVERIFY2(waitFor([&] { return _page->menuSheet() != nullptr; }), "the row menu opens");
        QTRY_VERIFY(_page->menuSheet()->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!_page->menuSheet());
        QTRY_COMPARE(QApplication::focusWidget(), more);
    }

    // Disconnect, then Connect: after each step the row is listed under the
    // join's state, and the join's accounts come back with the second.
    void disconnectThenConnectShowsEachState()
    {
        centralJoins({{a()->host(), QStringLiteral("APPROVED")}});
        open();
        QVERIFY(settled(1));
        QVERIFY2(waitFor([&] { return jointest::accountsOf(a()->host()).size() == 2; }), "the accounts of A");
        QCOMPARE(groupOf(a()->host()), QStringLiteral("CONNECTED"));
        tapMenuOf(a()->host());
        tapMenuButton(QStringLiteral("Disconnect"));
        QVERIFY(waitFor([&] { return !_page->isLoading() && groupOf(a()->host()) == QLatin1String("DISCONNECTED"); }));
        QVERIFY(jointest::accountsOf(a()->host()).isEmpty());

        tapMenuOf(a()->host());
        QCOMPARE(menuTexts(), (QStringList{QStringLiteral("Connect"), QStringLiteral("Remove")}));
        tapMenuButton(QStringLiteral("Connect"));
        QVERIFY(waitFor([&] { return _f->pbx->main.contains(QStringLiteral("action=joined")); }));
        QVERIFY2(waitFor([&] { return jointest::accountsOf(a()->host()).size() == 2; }), "the accounts are back");
        QVERIFY2(waitFor([&] { return groupOf(a()->host()) == QLatin1String("CONNECTED"); }), "listed as connected");
        testsupport::expectQuietFor(500ms);
        QCOMPARE(groupOf(a()->host()), QStringLiteral("CONNECTED"));
    }

    // An administrator of the selected join finds the PBX users in its row
    // menu: "Users" asks for the users page ("show_users" on the main stream,
    // which the call records page acts on). Nobody else sees it, nor an
    // administrator in the menu of a join that is not the selected one.
    void administratorsReachTheUsers_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<QStringList>("buttons");
        QTest::newRow("administrator") << "admin" << true << QStringList{"Users", "Disconnect"};
        QTest::newRow("employee") << "employee" << true << QStringList{"Disconnect"};
        QTest::newRow("administrator, join not selected") << "admin" << false << QStringList{"Disconnect"};
    }
    void administratorsReachTheUsers()
    {
        QFETCH(QString, role);
        QFETCH(bool, selected);
        QFETCH(QStringList, buttons);
        a()->roleid = role;
        b()->roleid = role;
        centralJoins({{a()->host(), QStringLiteral("APPROVED")}, {b()->host(), QStringLiteral("APPROVED")}});
        open();
        QVERIFY(settled(2));
        QVERIFY2(waitFor([&] {
                     return (*Globals::sip_joins.find(a()->host()))->roleId == role &&
                            (*Globals::sip_joins.find(b()->host()))->roleId == role;
                 }),
                 "joined");
        // The first join is the selected one; the other's menu is not for its users.
        Globals::sipjoinSelected = *Globals::sip_joins.find(a()->host());
        tapMenuOf(selected ? a()->host() : b()->host());
        QCOMPARE(Globals::sipjoinSelected->hostname, a()->host());
        QCOMPARE(menuTexts(), buttons);
        if (!buttons.contains(QStringLiteral("Users")))
            return;
        tapMenuButton(QStringLiteral("Users"));
        QVERIFY(waitFor([&] { return _f->pbx->main.contains(QStringLiteral("action=show_users")); }));
        QVERIFY(waitFor([&] { return !_page->menuSheet(); }));
    }

    // Disconnect: the selection moves to the last approved join with an account.
    void disconnectMovesTheSelection()
    {
        auto &pbxs = _f->pbx->sim->state<sim::PbxServers>();
        sim::PbxServer *c = pbxs.add(*_f->pbx->sim, QHostAddress(_f->pbx->unusedHost()), _f->pbx->port,
                                     QStringLiteral("C-key-0123456789-SECRET"), QStringLiteral("C-iv-98765432-SECRET"));
        QVERIFY(c);
        c->accounts = jointest::PbxFixture::accounts(c->host(), 301).get<std::vector<Json>>();
        centralJoins({{a()->host(), QStringLiteral("APPROVED")},
                      {b()->host(), QStringLiteral("APPROVED")},
                      {c->host(), QStringLiteral("APPROVED")}});
        open();
        QVERIFY(settled(3));
        QVERIFY2(waitFor([&] { return jointest::accountsOf(c->host()).size() == 2; }), "the accounts of C");
        Globals::sipjoinSelected = *Globals::sip_joins.find(a()->host());
        tapMenuOf(a()->host());
        QCOMPARE(menuTexts(), QStringList{QStringLiteral("Disconnect")});
        tapMenuButton(QStringLiteral("Disconnect"));
        QVERIFY(waitFor([&] { return _f->pbx->main.contains(QStringLiteral("action=reload")); }));
        QCOMPARE(Globals::sipjoinSelected->hostname, c->host());
        QCOMPARE(Globals::sipSelected->sip_server, c->host());
        QVERIFY(!_page->menuSheet());
    }

    // Connect: a join that fails keeps the menu open; one that works selects
    // the join and closes it. The keys come from the simulator's central API
    // on the first Connect, after the menu's reload replaced the join's record.
    void connect()
    {
        centralJoins({{a()->host(), QStringLiteral("WAITING_APPROVAL")}});
        open();
        QVERIFY(settled(1));
        QVERIFY((*Globals::sip_joins.find(a()->host()))->kiv_key.isEmpty());
        tapMenuOf(a()->host());
        QCOMPARE(menuTexts(), (QStringList{QStringLiteral("Connect"), QStringLiteral("Remove")}));

        // Refused, then no answer in time: the join fails both ways.
        common::pbxApiTimeout = 300ms;
        a()->http().answerOnce("POST", QStringLiteral("/join"), sim::Response::json({{"error", "busy"}}, 503));
        a()->http().answerOnce("POST", QStringLiteral("/join"), sim::Response::json({{"statusCode", 200}}).after(3s));
        for (int attempt = 1; attempt <= 2; ++attempt) {
            _f->snacks.clear();
            const int joinsBefore = joinRequests();
            tapMenuButton(QStringLiteral("Connect"));
            QVERIFY2(waitFor([&] { return _f->snacks.contains(QStringLiteral("Join failed!")); }),
                     qPrintable(QStringLiteral("attempt %1 fails").arg(attempt)));
            // The join was asked for, enciphered with the keys fetched for it.
            QCOMPARE(joinRequests(), joinsBefore + 1);
            testsupport::expectQuietFor(300ms);
            QVERIFY(_page->menuSheet());
            QVERIFY(!_f->pbx->main.contains(QStringLiteral("action=joined")));
        }

        common::pbxApiTimeout = 10s;
        tapMenuButton(QStringLiteral("Connect"));
        QVERIFY(waitFor([&] { return _f->pbx->main.contains(QStringLiteral("action=joined")); }));
        QVERIFY(_f->pbx->main.contains(QStringLiteral("action=reload_extensions")));
        QCOMPARE(Globals::sipjoinSelected->hostname, a()->host());
        QCOMPARE(Globals::sipSelected->sip_server, a()->host());
        QCOMPARE(Globals::sipjoinSelected, *Globals::sip_joins.find(a()->host()));
        QVERIFY(waitFor([&] { return !_page->menuSheet(); }));
    }

    void hostnameCheck_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("problem");
        const QString invalid = QStringLiteral("Enter a valid hostname or domain");
        QTest::newRow("plain") << "pbx.example.com"
                               << "";
        QTest::newRow("blanks around") << "  pbx.example.com \t"
                                       << "";
        QTest::newRow("hyphen") << "my-pbx.example.org"
                                << "";
        QTest::newRow("no dot") << "localhost" << invalid;
        QTest::newRow("one-letter last label") << "pbx.example.c" << invalid;
        QTest::newRow("digit in last label") << "pbx.example.c0m" << invalid;
        QTest::newRow("underscore") << "pbx_1.example.com" << invalid;
        QTest::newRow("port") << "pbx.example.com:8180" << invalid;
        QTest::newRow("numeric address") << "127.0.0.9" << invalid;
        QTest::newRow("blank") << "   "
                               << "Hostname or domain is required";
        QTest::newRow("empty") << ""
                               << "Hostname or domain is required";
    }
    void hostnameCheck()
    {
        QFETCH(QString, text);
        QFETCH(QString, problem);
        QCOMPARE(MySIPJoinsPage::validateHostname(text), problem);
    }

    // The join-request sheet: checked on Submit, the trimmed name sent, and
    // each kind of answer.
    void joinRequest_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("snack"); // "" for none
        const QString sorry = QStringLiteral("Sorry, we couldn\u2019t process your request. Please try again later");
        QTest::newRow("200 with a message") << 200 << R"({"message":"Your request was sent."})"
                                            << "Your request was sent.";
        QTest::newRow("200 without") << 200 << R"({"success":true})"
                                     << "";
        QTest::newRow("500") << 500 << "{}"
                             << "";
        QTest::newRow("403") << 403 << "{}" << sorry;
        QTest::newRow("no answer") << 0 << "" << sorry;
    }
    void joinRequest()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, snack);
        centralJoins({{a()->host(), QStringLiteral("APPROVED")}});
        open();
        QVERIFY(settled(1));
        if (status) {
            central().requestToJoinStatus = status;
            central().requestToJoinBody = Json::parse(body.toStdString());
        } else {
            _f->pbx->sim->state<sim::CentralActions>().refuse(QStringLiteral("myphone"),
                                                              QStringLiteral("REQUEST_TO_JOIN"), 502);
        }
        _page->addButton()->click();
        QVERIFY2(waitFor([&] { return _page->requestSheet() && _page->hostnameField(); }), "the sheet opens");
        auto *submit = _page->requestSheet()->findChild<QWidget *>(QStringLiteral("submitJoinRequest"));
        auto *error = _page->requestSheet()->findChild<QLabel *>(QStringLiteral("joinHostnameError"));

        // Checked on Submit only.
        _page->hostnameField()->setText(QStringLiteral("   "));
        QVERIFY(!error->isVisible());
        kittest::tap(submit);
        QTRY_COMPARE(error->text(), QStringLiteral("Hostname or domain is required"));
        _page->hostnameField()->setText(QStringLiteral("pbx:8180"));
        kittest::tap(submit);
        QTRY_COMPARE(error->text(), QStringLiteral("Enter a valid hostname or domain"));
        QVERIFY(_page->requestSheet());
        QVERIFY(central().joinRequests.empty());

        _page->hostnameField()->setText(QStringLiteral("  pbx.example.com "));
        kittest::tap(submit);
        QVERIFY(waitFor([&] { return !_page->requestSheet(); }));
        if (status)
            QVERIFY(waitFor([&] { return central().joinRequests.size() == 1; }));
        if (status)
            QCOMPARE(dumpJson(central().joinRequests[0]["hostname"]), QByteArray(R"("pbx.example.com")"));
        QTRY_COMPARE(_page->hostnameText(), QStringLiteral("pbx.example.com"));
        if (snack.isEmpty()) {
            testsupport::expectQuietFor(300ms);
            QVERIFY(_f->snacks.isEmpty());
        } else {
            QVERIFY(waitFor([&] { return _f->snacks.contains(snack); }));
        }

        // The sheet shows the last text again.
        _page->addButton()->click();
        QVERIFY(waitFor([&] { return _page->hostnameField() != nullptr; }));
        QCOMPARE(_page->hostnameField()->text(), QStringLiteral("pbx.example.com"));
    }

    void listenersAndResume()
    {
        centralJoins({{a()->host(), QStringLiteral("APPROVED")}});
        open();
        QVERIFY(settled(1));
        centralJoins(
            {{a()->host(), QStringLiteral("APPROVED")}, {_f->pbx->unusedHost(), QStringLiteral("WAITING_APPROVAL")}});
        Globals::app().joinsStreamController.post(QStringLiteral("action=disjoined"));
        QVERIFY(settled(2));
        centralJoins({{a()->host(), QStringLiteral("APPROVED")}});
        Globals::app().mainStreamController.post(QStringLiteral("action=reload"));
        QVERIFY(settled(1));
        QVERIFY(_f->pbx->console.contains(QStringLiteral("2486: MySIPJoinsPage")));

        // The Back button asks the shell for the directory.
        _page->backButton()->click();
        QVERIFY(waitFor([&] { return _f->pbx->home.contains(QStringLiteral("action=show_extensions")); }));
    }
};

QUORVEL_TEST_MAIN(TestAdminJoins)
#include "tst_admin_joins.moc"
