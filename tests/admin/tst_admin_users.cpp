// The users of a PBX and their administration, against the simulator over
// TLS: the PBX checks each request's session and the sender's role there.
#include "app/globals/bus_actions.h"
#include "app/globals/bus_message.h"
#include "app/globals/globals.h"
#include "app/models/myPhone/moreQvUsersModel.h"
#include "app/models/sessionModel.h"
#include "app/models/sip/sipJoinModel.h"
#include "app/models/sip/sipModel.h"
#include "app/ui/components/draggableButtonColumn.h"
#include "app/ui/pageResult.h"
#include "app/widgets/myPhone/pbxCDRPage.h"
#include "app/widgets/mySipAccount/adminAddUserPage.h"
#include "app/widgets/mySipAccount/adminEditUserPage.h"
#include "app/widgets/mySipAccount/qvUserDetailPage.h"
#include "app/widgets/mySipAccount/qvUsersPage.h"
#include "app/zeph_kit_core/helper/navigation_service.h"
#include "base/async.h"
#include "tests/kit1/kit_test_util.h"
#include "tests/lists/listsFixture.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_main.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>

using namespace std::chrono_literals;
using liststest::waitFor;

namespace {

// Builds a user record in the shape the simulator keeps in its users list. The username also
// serves as the email, and each extension becomes one string in "extens". A non-empty blockedby
// names the user who has blocked this one: carl gets "ann", which is why his page later offers to
// unblock him.
Json user(const char *username, const char *name, const char *roleid, const QStringList &extens,
          const char *blockedby = "")
{
    Json numbers = Json::array();
    for (const QString &n : extens)
        numbers.push_back(ss(n));
    return Json::object({{"username", username},
                         {"email", username},
                         {"name", name},
                         {"firstname", ""},
                         {"lastname", ""},
                         {"phonenumber", ""},
                         {"photo", ""},
                         {"roleid", roleid},
                         {"status", 1},
                         {"missed", 0},
                         {"sessionid", ""},
                         {"misseduniqueid", ""},
                         {"unreadmessages", 0},
                         {"ver", ""},
                         {"homepageurl", ""},
                         {"blockedby", blockedby},
                         {"extens", numbers}});
}

// Both ends are included: range(201, 208) gives eight strings, "201" to "208". With first greater
// than last the list is empty.
QStringList range(int first, int last)
{
    QStringList out;
    for (int n = first; n <= last; ++n)
        out << QString::number(n);
    return out;
}

} // namespace

// Each test starts with a fresh fixture, a simulated PBX A holding three users, and a join signed
// in there as "ann". A test opens a page, drives its widgets as a user would, and then checks
// three places: the widgets, the messages the simulator received, and the simulator's own user
// list. Replies arrive asynchronously, so expected results are polled with waitFor, while the
// absence of a reaction is checked after a quiet period.
class TestAdminUsers final : public QObject {
    Q_OBJECT

    std::unique_ptr<liststest::ListsFixture> _f;
    // Handed to each page the tests build, so a change made through it, such as setRole's, reaches
    // them too. cleanup releases it before the fixture.
    std::shared_ptr<SipJoinModel> _join;

    // Points into the fixture, so it is valid from init until cleanup resets _f.
    sim::PbxServer *a() { return _f->pbx->a; }
    // The count runs over the whole test, not since the last call. Opening the list already sends
    // a MORE_USERS, so tests that expect a reload take the count first and wait for it to grow.
    std::size_t sent(const char *type) { return a()->receivedOfType(QString::fromLatin1(type)).size(); }

    // The signed-in user "ann" has this role on PBX A, as the join and the PBX know it.
    void setRole(const QString &role)
    {
        // Both sides are set because they decide different things: the pages choose their entries
        // from the role on the client, the PBX accepts or refuses by its own. The PBX's user list
        // must be filled before this runs, or the loop finds no "ann" to change.
        _join->myQvUser.roleid = role;
        for (Json &u : a()->users) {
            if (u["username"] == "ann")
                u["roleid"] = ss(role);
        }
    }

    QvUsersPage *openUsers()
    {
        auto *page = new QvUsersPage(_join, Globals::sipSelected);
        _f->show(page, QSize(1280, 720));
        // The expected row count comes from the simulator, so it follows whatever init put there.
        // The result is dropped because QVERIFY returns without a value and cannot stand in a
        // function that returns a pointer; callers notice an unfilled list when they look for a
        // row.
        [[maybe_unused]] const bool loaded = shown(page, int(a()->users.size()));
        return page;
    }

    // The list holds rows rows, laid out and shown.
    static bool shown(QvUsersPage *page, int rows)
    {
        // The cards are fetched again on each poll, so no pointer is kept across a reload. The
        // number must match exactly, and each card must be visible, since a card can exist before
        // it is shown.
        return waitFor([&] {
            const QList<QWidget *> cards = page->rowCards();
            return cards.size() == rows &&
                   std::all_of(cards.begin(), cards.end(), [](QWidget *c) { return c->isVisible(); });
        });
    }

    template <typename Page> Page *top()
    {
        // The variable is assigned anew on each poll, so after a timeout it is null and callers
        // can check it. A page of this type that is already on top is returned at once; a test
        // opening a second detail page must therefore first see the earlier one closed.
        Page *page = nullptr;
        waitFor([&] { return (page = qobject_cast<Page *>(_f->navigator->topRoute())) != nullptr; });
        return page;
    }

    QWidget *rowOf(QvUsersPage *page, const QString &username)
    {
        // Matches the property rather than the title, because titles do not identify a user: ann's
        // row reads "Me" and carl's "Unknown". Null means no such row, which the removal test
        // relies on.
        for (QWidget *card : page->rowCards()) {
            if (card->property("username").toString() == username)
                return card;
        }
        return nullptr;
    }

    QvUserDetailPage *openDetail(QvUsersPage *page, const QString &username)
    {
        // Goes through the row's own info button, so the row must already be in the list. Null
        // comes back either when the row is missing or when no detail page reaches the top in
        // time.
        QWidget *card = rowOf(page, username);
        if (!card)
            return nullptr;
        card->findChild<QAbstractButton *>(QStringLiteral("userInfo"))->click();
        return top<QvUserDetailPage>();
    }

    static QWidget *visibleChild(QWidget *page, const QString &name)
    {
        // Absent and hidden both give null, so a test does not depend on whether the page leaves
        // an entry out or hides it. isVisibleTo looks at the chain up to page, so the page itself
        // need not be on screen.
        auto *w = page->findChild<QWidget *>(name);
        return w && w->isVisibleTo(page) ? w : nullptr;
    }

    static QStringList extensionsShown(QWidget *page)
    {
        QStringList out;
        // Hidden labels are skipped, so an extension counts as gone whether its label was deleted
        // or just hidden. The texts carry a leading "#", as in "#101".
        for (const QLabel *l : page->findChildren<QLabel *>(QStringLiteral("userExtension"))) {
            if (l->isVisibleTo(page))
                out << l->text();
        }
        return out;
    }

private Q_SLOTS:
    void init()
    {
        _f = std::make_unique<liststest::ListsFixture>();
        QVERIFY(_f->start());
        // A static member, so it is set here before any test builds the page.
        QvUsersPage::joinsPageDelay = 20ms;
        // The three records cover different cases: ann is the signed-in user with two extensions,
        // bob has enough extensions for his line to be cut, and carl has no name, no extensions
        // and a block by ann. Their order matters too: later checks take bob as users[1] and carl
        // as the last item.
        a()->users = {user("ann", "Ann Example", "admin", {"101", "102"}),
                      user("bob", "Bob Brown", "employee", range(201, 208)), user("carl", "", "guest", {}, "ann")};
        _join = _f->addJoin(a(), true);
        // Needs both the join and the user list from the lines above, as it writes to each.
        setRole(QStringLiteral("admin"));
    }

    void cleanup()
    {
        // The problems are read while the fixture still exists, and checked last: a failing
        // QVERIFY2 returns at once and would otherwise skip the two resets.
        const QStringList problems = _f->problems();
        _join.reset();
        _f.reset();
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    // "show_users" opens the list over the call records; a failed ping keeps it.
    void listFromShowUsers()
    {
        // Kept in a variable because the end of the test checks that going back lands on this very
        // page.
        auto *records = new PBXCDRPage(QStringLiteral("101"));
        _f->show(records, QSize(1280, 720));
        Globals::app().mainStreamController.post(busMessage(BusAction::show_users));
        auto *page = top<QvUsersPage>();
        QVERIFY(page);
        QVERIFY(shown(page, 3));
        // Compared as text, so the order of the keys and any extra key count as well. A fresh list
        // asks with an empty search text and from position 0.
        QCOMPARE(QString::fromUtf8(dumpJson(a()->receivedOfType(QStringLiteral("MORE_USERS")).back())),
                 QStringLiteral(R"({"type":"MORE_USERS","q":"","me":"ann","skip":0})"));

        QStringList titles, lines;
        for (QWidget *card : page->rowCards()) {
            titles << card->findChild<QLabel *>(QStringLiteral("userTitle"))->text();
            auto *line = card->findChild<QLabel *>(QStringLiteral("userExtensions"));
            lines << (line ? line->text() : QStringLiteral("<none>"));
        }
        // The own record is titled "Me" whatever its name, and an empty name becomes "Unknown".
        QCOMPARE(titles, (QStringList{"Me", "Bob Brown", "Unknown"}));
        // Each number is followed by a space, so bob's eight take 8 x 4 = 32 characters. The
        // expected text keeps the first 30, seven full numbers (28) plus "20", and adds "...".
        // Ann's 8 characters stay whole, trailing space included, and carl has no such label at
        // all.
        QCOMPARE(lines, (QStringList{"101 102 ", "201 202 203 204 205 206 207 20...", "<none>"}));

        // Painted at the window's size: the cut line shows in its row.
        const QImage shot = _f->window->grab().toImage();
        // Saving the picture is optional and has no effect on the checks.
        if (qEnvironmentVariableIsSet("QUORVEL_SHOT_DIR"))
            shot.save(qEnvironmentVariable("QUORVEL_SHOT_DIR") + QStringLiteral("/users.png"));
        // A grab is measured in device pixels, so this also establishes that one picture pixel is
        // one window unit. The rectangle computed next is used on the picture unscaled and depends
        // on that.
        QCOMPARE(shot.size(), QSize(1280, 720));
        QLabel *cut = rowOf(page, QStringLiteral("bob"))->findChild<QLabel *>(QStringLiteral("userExtensions"));
        const QRect where(cut->mapTo(_f->window.get(), QPoint(0, 0)), cut->size());
        QVERIFY(kittest::countNear(shot, Qt::black, 100, where) > 50);
        // The row's right edge, measured from the page's left, stays within 430 although the
        // window is 1280 wide.
        QVERIFY(rowOf(page, QStringLiteral("bob"))->mapTo(page, QPoint(0, 0)).x() + rowOf(page, "bob")->width() <= 430);

        // The ping goes to the selected join's host: when it fails the list stays.
        const std::shared_ptr<SipJoinModel> selected = Globals::sipjoinSelected;
        // Swaps in a join whose host has nothing listening, so the ping that reload triggers must
        // fail. The original is kept in selected and put back after the checks.
        Globals::sipjoinSelected = std::make_shared<SipJoinModel>(_f->pbx->unusedHost(), QStringLiteral("APPROVED"));
        const std::size_t before = sent("MORE_USERS");
        Globals::app().mainStreamController.post(busMessage(BusAction::reload));
        // The snack marks the point where the ping has failed; the row and message counts are
        // compared after it, so they describe the state after the failure.
        QVERIFY(waitFor([&] { return _f->snacks.contains(QStringLiteral("502: No network connection!")); }));
        QCOMPARE(page->rowCards().size(), 3);
        QCOMPARE(sent("MORE_USERS"), before);
        Globals::sipjoinSelected = selected;

        // Back to the call records; the page hands nothing back.
        page->findChild<QWidget *>(QStringLiteral("appBar"))->findChild<QAbstractButton *>()->click();
        QVERIFY(waitFor([&] { return _f->navigator->topRoute() == records; }));
        // An error message could still arrive after the page has closed, so its absence is checked
        // after a short wait.
        testsupport::expectQuietFor(100ms);
        QVERIFY(!jointest::actions(_f->pbx->home).contains(BusAction::error_message));
    }

    void adminUnblocksAndRemoves()
    {
        QvUsersPage *page = openUsers();
        QvUserDetailPage *detail = openDetail(page, QStringLiteral("carl"));
        QVERIFY(detail);
        QVERIFY(detail->isAdmin());
        QVERIFY(visibleChild(detail, QStringLiteral("editUser")));
        QVERIFY(visibleChild(detail, QStringLiteral("removeUser")));
        QWidget *block = visibleChild(detail, QStringLiteral("blockUser"));
        QVERIFY(block);
        // Carl's record has blockedby "ann", so the same entry that reads "Block this Caller" for
        // bob offers the reverse here.
        QCOMPARE(block->findChild<QLabel *>()->text(), QStringLiteral("Unblock this Caller"));
        QVERIFY(extensionsShown(detail).isEmpty());

        // Taken before the tap. The row count alone would prove nothing, as three rows were there
        // already; the growing count shows that the list was loaded again.
        const std::size_t loads = sent("MORE_USERS");
        kittest::tap(block);
        QVERIFY(waitFor([&] { return sent("MORE_USERS") > loads && page->rowCards().size() == 3; }));
        QCOMPARE(_f->navigator->topRoute(), page);
        const Json unblock = a()->receivedOfType(QStringLiteral("BLOCK_USER")).back();
        // "isblocked" carries the state asked for, not the present one: false lifts the block. The
        // session id differs per run, so it is filled in from the global session.
        QCOMPARE(QString::fromUtf8(dumpJson(unblock)),
                 QStringLiteral(R"({"type":"BLOCK_USER","session":"%1","blockedby":"ann","blockeduser":"carl",)"
                                R"("isblocked":false})")
                     .arg(Globals::session->sessionId));
        // Carl is the last of the three records, so back() is his item. It is polled because the
        // model is filled from the PBX's reply.
        QVERIFY(waitFor([] { return !Globals::more_users.items.back().isblocked; }));

        // The first detail page closed after the tap, so a new one is opened from the reloaded
        // list.
        detail = openDetail(page, QStringLiteral("bob"));
        QCOMPARE(visibleChild(detail, QStringLiteral("blockUser"))->findChild<QLabel *>()->text(),
                 QStringLiteral("Block this Caller"));
        kittest::tap(visibleChild(detail, QStringLiteral("removeUser")));
        // Checks the count and the name together: one row fewer, and the missing one is bob's.
        QVERIFY(waitFor([&] { return page->rowCards().size() == 2 && !rowOf(page, QStringLiteral("bob")); }));
        QCOMPARE(QString::fromUtf8(dumpJson(a()->receivedOfType(QStringLiteral("ADMIN_DELETE_USER")).back())),
                 QStringLiteral(R"({"type":"ADMIN_DELETE_USER","admin":"ann","session":"%1","username":"bob"})")
                     .arg(Globals::session->sessionId));
    }

    // The own record: no block or remove entry; a deleted extension leaves the view.
    void ownRecordAndExtensions()
    {
        QvUsersPage *page = openUsers();
        QvUserDetailPage *detail = openDetail(page, QStringLiteral("ann"));
        QVERIFY(detail);
        // Ann is an admin here, so it is the record being her own that takes these two entries
        // away, not her role.
        QVERIFY(!visibleChild(detail, QStringLiteral("blockUser")));
        QVERIFY(!visibleChild(detail, QStringLiteral("removeUser")));
        QCOMPARE(extensionsShown(detail), (QStringList{"#101", "#102"}));
        // The buttons share one object name and are told apart by their "number" property. The
        // loop stops after the click, since deleting an extension may change the page's children.
        for (QAbstractButton *b : detail->findChildren<QAbstractButton *>(QStringLiteral("deleteExtension"))) {
            if (b->property("number").toString() == QLatin1String("101")) {
                b->click();
                break;
            }
        }
        QVERIFY(waitFor([&] { return extensionsShown(detail) == QStringList{QStringLiteral("#102")}; }));
        QCOMPARE(QString::fromUtf8(dumpJson(a()->receivedOfType(QStringLiteral("DELETE_USER_EXTENSION")).back())),
                 QStringLiteral(R"({"type":"DELETE_USER_EXTENSION","admin":"ann","session":"%1","username":"ann",)"
                                R"("extennum":"101"})")
                     .arg(Globals::session->sessionId));
        // Unlike blocking or removing, deleting an extension leaves the detail page open.
        QCOMPARE(_f->navigator->topRoute(), detail);
    }

    // Edit sends the extensions one a line; the list loads again after it.
    void editForm()
    {
        QvUsersPage *page = openUsers();
        QvUserDetailPage *detail = openDetail(page, QStringLiteral("ann"));
        QVERIFY(detail);
        qobject_cast<QAbstractButton *>(visibleChild(detail, QStringLiteral("editUser")))->click();
        auto *form = top<AdminEditUserPage>();
        QVERIFY(form);
        QCOMPARE(form->roleField()->text(), QStringLiteral("admin"));
        // The field starts with a line break after each number, the last one included; the request
        // checked below carries "101\n102" without the final one.
        QCOMPARE(form->extensionsField()->toPlainText(), QStringLiteral("101\n102\n"));
        QVERIFY(!form->emailFlag()->isChecked());
        // The blanks are there to show trimming: " Ann " is sent as "Ann". Its capital stays,
        // whereas the add form sends names in lower case.
        form->firstnameField()->setText(QStringLiteral(" Ann "));
        form->lastnameField()->setText(QStringLiteral("Example"));
        const std::size_t loads = sent("MORE_USERS");
        form->submitButton()->click();
        // Waits for both effects of a submit, the new load and the return to the list, since
        // either may come first.
        QVERIFY(waitFor([&] { return sent("MORE_USERS") > loads && _f->navigator->topRoute() == page; }));
        const Json edit = a()->receivedOfType(QStringLiteral("admin_edit_user")).back();
        QCOMPARE(QString::fromUtf8(dumpJson(edit["exten"])), QStringLiteral(R"("101\n102")"));
        QCOMPARE(QString::fromUtf8(dumpJson(edit["firstname"])), QStringLiteral(R"("Ann")"));
        QCOMPARE(QString::fromUtf8(dumpJson(edit["roleid"])), QStringLiteral(R"("admin")"));
        // With the mail flag unticked, the subject goes out empty.
        QCOMPARE(QString::fromUtf8(dumpJson(edit["emailsubject"])), QStringLiteral(R"("")"));
        // The row is looked up on each poll and may be missing while the list is refilled, hence
        // the null checks. The text is back to "101 102 ", showing that the line breaks were read
        // as separators and both extensions survived.
        QVERIFY(waitFor([&] {
            QWidget *row = rowOf(page, QStringLiteral("ann"));
            auto *line = row ? row->findChild<QLabel *>(QStringLiteral("userExtensions")) : nullptr;
            return line && line->text() == QLatin1String("101 102 ");
        }));
    }

    // Without the role id "admin" exactly: no Edit, no remove; a refused
    // request changes nothing.
    void nonAdmin_data()
    {
        QTest::addColumn<QString>("role");
        QTest::newRow("employee") << "employee";
        // Differs from the administrator's role in one capital letter, so a comparison that
        // ignores case would fail this row.
        QTest::newRow("Admin in capitals") << "Admin";
    }
    void nonAdmin()
    {
        QFETCH(QString, role);
        setRole(role);
        QvUsersPage *page = openUsers();
        QvUserDetailPage *detail = openDetail(page, QStringLiteral("bob"));
        QVERIFY(detail);
        QVERIFY(!detail->isAdmin());
        QVERIFY(!visibleChild(detail, QStringLiteral("editUser")));
        QVERIFY(!visibleChild(detail, QStringLiteral("removeUser")));
        QVERIFY(visibleChild(detail, QStringLiteral("blockUser")));

        const std::size_t loads = sent("MORE_USERS");
        // The delete button is offered to non-administrators as well; it is the PBX that turns the
        // request down. So the request is expected to arrive, and the page to stay as it was.
        detail->findChildren<QAbstractButton *>(QStringLiteral("deleteExtension")).front()->click();
        QVERIFY(waitFor([&] { return sent("DELETE_USER_EXTENSION") == 1; }));
        // Gives the refusal time to come back and any wrong reaction time to show; without the
        // wait the next three checks could pass too early.
        testsupport::expectQuietFor(300ms);
        QCOMPARE(extensionsShown(detail).size(), 8);
        QCOMPARE(_f->navigator->topRoute(), detail);
        QCOMPARE(sent("MORE_USERS"), loads);

        // Blocking is for everyone.
        kittest::tap(visibleChild(detail, QStringLiteral("blockUser")));
        QVERIFY(waitFor([&] { return _f->navigator->topRoute() == page; }));
        // users[1] is bob, by the order set in init. Reading the simulator's record shows that the
        // block was stored, not just sent.
        QCOMPARE(dumpJson(a()->users[1]["blockedby"]), QByteArray(R"("ann")"));
    }

    void addFormChecks_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("validation");
        // The expected text is built from one piece per bad field: "Invalid Username", ",
        // Firstname" and ", Lastname". With all three fields empty, all pieces appear.
        QTest::newRow("all empty") << ""
                                   << ""
                                   << ""
                                   << "Invalid Username, Firstname, Lastname";
        // This row and the next mark the limit: three characters are refused, while "  abcd "
        // passes because four remain after trimming. An empty expected text means the form must be
        // accepted.
        QTest::newRow("three characters") << "abc"
                                          << "Ann"
                                          << "Lee"
                                          << "Invalid Username";
        QTest::newRow("four after trimming") << "  abcd "
                                             << "Ann"
                                             << "Lee"
                                             << "";
        // A single blank counts as an empty last name. The username is valid, so its piece is left
        // out and the text begins with the comma of the next one.
        QTest::newRow("no last name") << "ann@x.test"
                                      << "Ann"
                                      << " "
                                      << ", Lastname";
        QTest::newRow("no first name") << "ann@x.test"
                                       << ""
                                       << "Lee"
                                       << ", Firstname";
    }
    void addFormChecks()
    {
        QFETCH(QString, email);
        QFETCH(QString, first);
        QFETCH(QString, last);
        QFETCH(QString, validation);
        QvUsersPage *page = openUsers();
        // The add button is the last of the page's floating buttons; a button placed after it
        // would break this step.
        page->floatingButtons()->findChildren<QAbstractButton *>().back()->click();
        auto *form = top<AdminAddUserPage>();
        QVERIFY(form);
        form->emailField()->setText(email);
        form->firstnameField()->setText(first);
        form->lastnameField()->setText(last);
        form->submitButton()->click();
        if (validation.isEmpty()) {
            QVERIFY(waitFor([&] { return sent("admin_add_user") == 1 && _f->navigator->topRoute() == page; }));
            return;
        }
        // The snack shows the same text as the form's own line with "!" added. Waiting for it
        // first ensures that the check has run before the form is inspected.
        QVERIFY(waitFor([&] { return _f->snacks.contains(validation + QLatin1Char('!')); }));
        QCOMPARE(form->validation(), validation);
        auto *line = form->findChild<QLabel *>(QStringLiteral("validationText"));
        QVERIFY(line->isVisible());
        QCOMPARE(line->text(), validation);
        QCOMPARE(_f->navigator->topRoute(), form);
        QCOMPARE(sent("admin_add_user"), 0u);
    }

    // What the add form sends: lower-cased names and address (left so in
    // their fields), the role from the menu or typed, no mail when unticked.
    void addFormRequest()
    {
        auto *form = new AdminAddUserPage(_join);
        // An empty page serves as the base of the navigator, so a depth of 1 later means that the
        // form has closed.
        _f->show(new QWidget(), QSize(1280, 720));
        // The task lasts until the form closes, so it is detached rather than awaited; awaiting it
        // would block the steps that fill in the form.
        detach(pageResult::open(form), QStringLiteral("add form"));
        QVERIFY(top<AdminAddUserPage>() == form);
        QCOMPARE(form->roleField()->text(), QStringLiteral("Guest"));
        form->emailField()->setText(QStringLiteral(" Dora@X.Test "));
        form->firstnameField()->setText(QStringLiteral("DORA"));
        form->lastnameField()->setText(QStringLiteral("Diaz"));
        form->extensionField()->setText(QStringLiteral("X301"));

        // The refresh button keeps the mail texts and the flag.
        form->subjectField()->setText(QStringLiteral("Hello"));
        form->emailFlag()->setChecked(false);
        form->refreshButton()->click();
        QVERIFY(form->emailField()->text().isEmpty());
        QCOMPARE(form->subjectField()->text(), QStringLiteral("Hello"));
        QVERIFY(!form->emailFlag()->isChecked());
        // Refresh has emptied the entries, so they are typed again before submitting.
        form->emailField()->setText(QStringLiteral(" Dora@X.Test "));
        form->firstnameField()->setText(QStringLiteral("DORA"));
        form->lastnameField()->setText(QStringLiteral("Diaz"));
        form->extensionField()->setText(QStringLiteral("X301"));

        form->findChild<QAbstractButton *>(QStringLiteral("roleMenuButton"))->click();
        // The menu does not exist until the button is clicked, so it is polled for before its
        // entries are read.
        QVERIFY(waitFor([&] { return form->roleMenu() != nullptr; }));
        QStringList roles;
        for (QAction *item : form->roleMenu()->actions())
            roles << item->text();
        QCOMPARE(roles, (QStringList{"Employee", "Customer", "Admin", "Guest"}));
        // Index 2 is "Admin" in the order just checked. The field shows the capitalised label,
        // while the request carries "admin".
        form->roleMenu()->actions()[2]->trigger();
        QCOMPARE(form->roleField()->text(), QStringLiteral("Admin"));

        form->submitButton()->click();
        QVERIFY(waitFor([&] { return sent("admin_add_user") == 1; }));
        QCOMPARE(form->emailField()->text(), QStringLiteral("dora@x.test"));
        QCOMPARE(form->firstnameField()->text(), QStringLiteral("dora"));
        const Json added = a()->receivedOfType(QStringLiteral("admin_add_user")).back();
        // "name" is first and last name joined by a blank. The extension is lower-cased too,
        // "X301" to "x301". The subject is empty although its field holds "Hello", because the
        // flag is unticked.
        QCOMPARE(QString::fromUtf8(dumpJson(added)),
                 QStringLiteral(R"({"type":"admin_add_user","admin":"ann","name":"dora diaz","firstname":"dora",)"
                                R"("lastname":"diaz","username":"dora@x.test","email":"dora@x.test","password":"",)"
                                R"("roleid":"admin","exten":"x301","emailsubject":"","emailbody":"","upsert":true,)"
                                R"("device_token":"push-SECRET-0815","sessionid":"%1"})")
                     .arg(Globals::session->sessionId));
        QVERIFY(waitFor([&] { return _f->navigator->depth() == 1; }));
        QCOMPARE(qs(a()->users.back()["roleid"].get<std::string>()), QStringLiteral("admin"));

        // A role typed by hand goes lower-cased, and the mail goes when ticked.
        auto *again = new AdminAddUserPage(_join);
        detach(pageResult::open(again), QStringLiteral("add form"));
        QVERIFY(top<AdminAddUserPage>() == again);
        again->emailField()->setText(QStringLiteral("eve@x.test"));
        again->firstnameField()->setText(QStringLiteral("Eve"));
        again->lastnameField()->setText(QStringLiteral("Ek"));
        // Not one of the four menu entries, so this shows that the field takes free text.
        again->roleField()->setText(QStringLiteral("SuperVisor"));
        again->submitButton()->click();
        QVERIFY(waitFor([&] { return sent("admin_add_user") == 2; }));
        const Json second = a()->receivedOfType(QStringLiteral("admin_add_user")).back();
        QCOMPARE(dumpJson(second["roleid"]), QByteArray(R"("supervisor")"));
        // The flag was not touched on this new form, so it starts ticked and the default subject
        // and body are sent.
        QCOMPARE(qs(second["emailsubject"].get<std::string>()), AdminUserForm::subjectText);
        QCOMPARE(qs(second["emailbody"].get<std::string>()), AdminUserForm::bodyText);
        // The form closes once the PBX has answered.
        QVERIFY(waitFor([&] { return _f->navigator->depth() == 1; }));
    }

    // A non-administrator's form request is refused by the PBX: nothing changes there.
    void addRefusedForNonAdmin()
    {
        setRole(QStringLiteral("employee"));
        const std::size_t users = a()->users.size();
        // Calls the join directly instead of going through a page, so no hidden button or form
        // check can stop the request before the PBX sees it.
        testsupport::await(_join->adminAddUser("Fay", "Fu", "fay@x.test", "", "guest", "", "", ""), "adding a user");
        // Shows that the request did reach the PBX; without this, the unchanged user count could
        // also mean that nothing was sent.
        QCOMPARE(sent("admin_add_user"), 1u);
        QCOMPARE(a()->users.size(), users);
        QVERIFY(!_f->pbx->main.contains(QStringLiteral("action=add_username_or_extension_ok")));
    }
};

// The class uses Q_OBJECT inside a .cpp file, so its generated moc code has to be included here,
// after the class definition.
QUORVEL_TEST_MAIN(TestAdminUsers)
#include "tst_admin_users.moc"
