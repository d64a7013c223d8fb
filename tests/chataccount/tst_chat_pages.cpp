// The chat inbox, conversation and compose pages against a simulated PBX over TLS.
#include "app/globals/bus_message.h"
#include "app/globals/common.h"
#include "app/globals/globals.h"
#include "app/models/QvInboxModel.h"
#include "app/models/qvContactModel.h"
#include "app/models/sip/sipJoinModel.h"
#include "app/models/sip/sipModel.h"
#include "app/services/chatApi.h"
#include "app/ui/components/floatingButton.h"
#include "app/widgets/chat/chatPicture.h"
#include "app/widgets/chat/messageBubble.h"
#include "app/widgets/chat/qvChatInbox2Page.h"
#include "app/widgets/chat/qvChatPage.h"
#include "app/widgets/chat/qvComposeMsgWidget.h"
#include "app/zeph_kit_core/components/loader/loader1.h"
#include "app/zeph_kit_core/helper/navigation_service.h"
#include "app/zeph_kit_core/screens/empty_screens/empty_line.h"
#include "platform/window/fake_window.h"
#include "sim/uploads/upload_images.h"
#include "tests/kit1/kit_test_util.h"
#include "tests/lists/listsFixture.h"
#include "tests/shell/shellTestSupport.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_main.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTcpServer>
#include <QToolButton>

using namespace std::chrono_literals;
using liststest::waitFor;

namespace {

// Builds an inbox row in the PBX's answer format. The display names are the user names with " N"
// added, so "bob" gives "bob N" and a test can tell which of the two a page shows.
Json row(const char *id, const char *from, const char *to, const char *message)
{
    return {{"id", id}, {"created", "2026-12-16T10:00:00"}, {"from", from},      {"fromname", std::string(from) + " N"},
            {"to", to}, {"toname", std::string(to) + " N"}, {"message", message}};
}

// Builds a conversation message. Without the last argument the attachment is an empty string,
// which stands for a message of text only.
Json message(const char *from, const char *to, const std::string &text, const std::string &attachment = {})
{
    return {{"inboxid", from}, {"created", "2026-12-16T10:00:00"}, {"from", from}, {"to", to},
            {"message", text}, {"attachment", attachment}};
}

// Reads the names from the cards' labels, so it tells what the inbox shows, in the order of its
// cards.
QStringList names(const QvChatInbox2Page &page)
{
    QStringList out;
    for (QWidget *card : page.rowCards())
        out << card->findChild<QLabel *>(QStringLiteral("inboxName"))->text();
    return out;
}

// Reads the messages the page holds, which can be more than it draws:
// conversationShowsItsPeerOnly() has three messages and two bubbles.
QStringList texts(const QvChatPage &page)
{
    QStringList out;
    for (const QvMessageModel &m : page.messages())
        out << m.message;
    return out;
}

// The colour of the gradient at height y of a list of height h.
QColor gradientAt(QRgb top, QRgb bottom, double y, double h)
{
    // The share of the way down, clamped so that points outside the list take an end colour. At y
    // = 180 of h = 720 it is 0.25, and each channel lies a quarter of the way from top to bottom.
    const double t = std::clamp(y / h, 0.0, 1.0);
    const QColor a = QColor::fromRgba(top), b = QColor::fromRgba(bottom);
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t);
}

// Compares channel by channel and not by a total: with the default of 8, a red of 100 against 108
// still matches and 100 against 109 does not, whatever green and blue are.
bool near(const QColor &a, const QColor &b, int tolerance = 8)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

// Tests of the inbox, the conversation and the compose page, each with its own fixture of two
// PBXs, a and b. A test fills a PBX's inbox, messages or contacts, joins it with addJoin(), shows
// a page and compares cards, bubbles and received requests. Loading the inbox posts to /api twice,
// first a connection check and then INBOX_MORE, so scripting an inbox answer takes two
// answerOnce() calls in that order; a contact search or a page of messages takes one.
class TestChatPages final : public QObject {
    Q_OBJECT

    std::unique_ptr<liststest::ListsFixture> _f;

    // Like b(), usable only between init() and cleanup(), while _f exists.
    sim::PbxServer *a() { return _f->pbx->a; }
    sim::PbxServer *b() { return _f->pbx->b; }
    // Counts what the PBX itself received. A request that takes a scripted answerOnce() reply does
    // not reach it and is not counted; tests that need those count the simulator's log instead.
    int requests(sim::PbxServer *pbx, const char *type)
    {
        return int(pbx->receivedOfType(QString::fromLatin1(type)).size());
    }
    // The skip values of the page requests in the order they arrived, so "0,30" means a first page
    // and then one from the 31st message on.
    QStringList skips() { return liststest::valuesOf(*a(), QStringLiteral("MESSAGES_MORE"), "skip"); }
    // Counts the actions posted to the shell's home stream, which is how the chat pages ask the
    // shell to change pages or clear the unread count.
    int homeCount(const QString &action) { return int(jointest::actions(_f->pbx->home).count(action)); }

    // Sets the global contact first and passes the same contact to the page, which then keeps its
    // own peer: composerSends() changes the global afterwards and the page still writes to bob.
    QvChatPage *openChat(const QString &peer = QStringLiteral("bob"))
    {
        Globals::app().chatContact = QvContactModel(peer, peer + QStringLiteral(" N"));
        auto *page = new QvChatPage(QvInboxModel(), Globals::app().chatContact);
        _f->show(page, QSize(1280, 720));
        return page;
    }

private Q_SLOTS:
    void init()
    {
        _f = std::make_unique<liststest::ListsFixture>();
        QVERIFY(_f->start());
        // The hooks are static members, so they are cleared around each test.
        // composeThenConversation() sets lambdas that refer to its locals, and these would dangle
        // in the next test.
        QvChatInbox2Page::composePage = nullptr;
        QvChatInbox2Page::openChatPage = nullptr;
    }

    void cleanup()
    {
        QvChatInbox2Page::composePage = nullptr;
        QvChatInbox2Page::openChatPage = nullptr;
        // Read before the reset and judged after it, because a failing QVERIFY2 returns at once
        // and would leave the fixture standing.
        const QStringList problems = _f->problems();
        _f.reset();
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    // The peer of a row by isMine; a tap makes it the current peer and asks the shell for the conversation.
    void inboxRowsAndTap()
    {
        // In the first row ann is the sender, so the peer is the receiver, bob; in the second she
        // is the receiver and the peer is cat. The third row is between two others and must not
        // appear.
        a()->inbox = {row("ann", "ann", "bob", "to bob"), row("ann", "cat", "ann", "from cat"),
                      row("bob", "bob", "dan", "not ann's")};
        _f->addJoin(a(), true);
        auto *page = new QvChatInbox2Page();
        _f->show(page);
        QVERIFY(waitFor([&] { return page->rowCards().size() == 2; }));
        QCOMPARE(names(*page), (QStringList{"bob N", "cat N"}));
        const Json sent = a()->receivedOfType(QStringLiteral("INBOX_MORE")).at(0);
        // Compares the whole object, so an extra key in the request fails as much as a wrong
        // value.
        QVERIFY(sent == (Json{{"type", "INBOX_MORE"}, {"q", ""}, {"skip", 0}, {"username", "ann"}}));
        // The avatar of a user name is one percent-encoded segment.
        QCOMPARE(page->rowCards()[0]->findChild<ChatPicture *>()->address(),
                 _f->pbx->sim->uploads().url() + QStringLiteral("/images/bob.png"));

        kittest::tap(page->rowCards()[1]);
        QVERIFY(waitFor([&] { return homeCount(QStringLiteral("show_chat_page")) == 1; }));
        // The choice is handed over in the globals: chatContact holds the peer and chatInbox the
        // tapped row.
        QCOMPARE(Globals::app().chatContact.to, QStringLiteral("cat"));
        QCOMPARE(Globals::app().chatContact.name, QStringLiteral("cat N"));
        QCOMPARE(Globals::app().chatInbox.message, QStringLiteral("from cat"));
    }

    // The empty name gets the general picture. In the other, "/" becomes %2F and "?" becomes %3F
    // while the dots stay, so "../x/y?z" remains a single file name under /images and neither
    // climbs out of it nor starts a query.
    void avatarAddresses_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("path");
        QTest::newRow("empty") << QString() << QStringLiteral("/images/no-image-profile.jpg");
        QTest::newRow("slash and dots") << QStringLiteral("../x/y?z") << QStringLiteral("/images/..%2Fx%2Fy%3Fz.png");
    }
    void avatarAddresses()
    {
        QFETCH(QString, username);
        QFETCH(QString, path);
        QCOMPARE(chatApi::avatarAddress(username), _f->pbx->sim->uploads().url() + path);
    }

    // Offline at the first load: the snack, the spinner stays, nothing asked; "reload" loads.
    void offlineThenReload()
    {
        a()->inbox = {row("ann", "ann", "bob", "hi")};
        _f->addJoin(a(), true);
        // This answers the connection check, the first request of a load. The page takes the 500
        // as being offline and does not go on to INBOX_MORE.
        a()->http().answerOnce("POST", QStringLiteral("/api"), sim::Response::json({{"statusCode", 500}}, 500));
        auto *page = new QvChatInbox2Page();
        _f->show(page);
        QVERIFY(waitFor([&] { return _f->snacks.contains(QStringLiteral("508: No network connection!")); }));
        testsupport::expectQuietFor(200ms);
        QVERIFY(page->isBusy());
        QVERIFY(page->findChild<ZKLoader1 *>()->isVisible());
        // isVisibleTo() asks whether the line is hidden within the page, whatever the state of the
        // windows around it.
        QVERIFY(!page->emptyLine()->isVisibleTo(page));
        QCOMPARE(requests(a(), "INBOX_MORE"), 0);
        // The scripted answer is used up by now, so this time the check succeeds and the rows
        // load.
        Globals::app().mainStreamController.post(QStringLiteral("action=reload"));
        QVERIFY(waitFor([&] { return page->rowCards().size() == 1; }));
        QVERIFY(!page->isBusy());
    }

    // The selected account on another PBX: the inbox still asks the selected join's host.
    void inboxGoesToTheJoinsHost()
    {
        a()->inbox = {row("ann", "ann", "bob", "hi")};
        _f->addJoin(b(), false);
        _f->addJoin(a(), true);
        // The selected SIP account is on b while the selected join is on a, so a request to the
        // wrong host would show in the counts below.
        Globals::sipSelected = _f->sip->account(b());
        auto *page = new QvChatInbox2Page();
        _f->show(page);
        QVERIFY(waitFor([&] { return page->rowCards().size() == 1; }));
        QCOMPARE(requests(a(), "INBOX_MORE"), 1);
        QCOMPARE(requests(b(), "INBOX_MORE"), 0);
    }

    // A failed answer keeps the rows; "data" that is no list empties them.
    void inboxAnswers()
    {
        a()->inbox = {row("ann", "ann", "bob", "hi")};
        _f->addJoin(a(), true);
        auto *page = new QvChatInbox2Page();
        _f->show(page);
        QVERIFY(waitFor([&] { return page->rowCards().size() == 1; }));
        // Three kinds of failure: an HTTP error, a body that is not JSON, and a 200 whose own
        // statusCode reports the error. The single row has to survive them all.
        for (const auto &[status, body] : {std::pair{500, QByteArray("{}")}, std::pair{200, QByteArray("<html>")},
                                           std::pair{200, QByteArray(R"({"statusCode":404})")}}) {
            const int before = requests(a(), "INBOX_MORE");
            // The simulator's log also holds requests that took a scripted answer, which
            // requests() does not see, so the wait below goes by the log.
            const int logged = _f->pbx->sim->log().count(a()->host(), QStringLiteral("/api"));
            // The order matters: the first answer lets the connection check pass, and the second
            // is the failure that INBOX_MORE meets.
            a()->http().answerOnce("POST", QStringLiteral("/api"), sim::Response::json({{"statusCode", 200}}));
            a()->http().answerOnce("POST", QStringLiteral("/api"), sim::Response::text(body, status));
            Globals::app().mainStreamController.post(QStringLiteral("action=reload_chatinbox"));
            QVERIFY(
                waitFor([&] { return _f->pbx->sim->log().count(a()->host(), QStringLiteral("/api")) >= logged + 2; }));
            // The log grows when a request arrives, before the page has dealt with the answer, so
            // the page gets time to drop the row if it were going to.
            testsupport::expectQuietFor(150ms);
            QCOMPARE(requests(a(), "INBOX_MORE"), before); // answered by the scripted reply, not the PBX
            QCOMPARE(page->rowCards().size(), 1);
        }
        // The check passes again, and this time the second answer succeeds with an object where
        // the list should be.
        a()->http().answerOnce("POST", QStringLiteral("/api"), sim::Response::json({{"statusCode", 200}}));
        a()->http().answerOnce("POST", QStringLiteral("/api"),
                               sim::Response::json({{"statusCode", 200}, {"data", {{"a", 1}}}}));
        Globals::app().mainStreamController.post(QStringLiteral("action=reload"));
        QVERIFY(waitFor([&] { return page->rowCards().isEmpty(); }));
        // Emptied, the inbox says so in one painted line.
        QVERIFY(waitFor([&] { return page->emptyLine()->isVisibleTo(page); }));
        QCOMPARE(page->emptyLine()->text(), QStringLiteral("No messages yet"));
        // Counting painted pixels shows that the line really reaches the screen; a widget can be
        // visible and still be covered or empty.
        QVERIFY(kittest::countPaintedBy(page, page->emptyLine(), QStringLiteral("inbox_empty")) > 100);
    }

    // The rows are read one by one: a row that does not read is left out,
    // the others are listed.
    void inboxKeepsTheRowsThatRead()
    {
        a()->inbox = {row("ann", "ann", "bob", "hi")};
        _f->addJoin(a(), true);
        auto *page = new QvChatInbox2Page();
        _f->show(page);
        QVERIFY(waitFor([&] { return page->rowCards().size() == 1; }));
        // The number 7 is no row and stands between two good ones, so the test also shows that
        // reading goes on after it.
        const Json rows = Json::array({row("r1", "ann", "bob", "first"), 7, row("r3", "cat", "ann", "third")});
        a()->http().answerOnce("POST", QStringLiteral("/api"), sim::Response::json({{"statusCode", 200}}));
        a()->http().answerOnce("POST", QStringLiteral("/api"),
                               sim::Response::json({{"statusCode", 200}, {"data", rows}}));
        Globals::app().mainStreamController.post(QStringLiteral("action=reload_chatinbox"));
        // The inbox showed one row before, so reaching two cannot be the old list.
        QVERIFY(waitFor([&] { return page->rowCards().size() == 2; }));
        testsupport::expectQuietFor(150ms);
        QCOMPARE(page->rowCards().size(), 2);
        // The row left out is reported on the console.
        QVERIFY(_f->pbx->console.contains(QStringLiteral("419: ex=")));
    }

    // The pencil: a peer picked opens its conversation with a row whose id is the peer; none opens nothing.
    void composeThenConversation()
    {
        _f->addJoin(a(), true);
        // The compose hook below captures this by reference, so next.reset() later makes the same
        // hook return no choice.
        std::optional<QvContactModel> next = QvContactModel(QStringLiteral("bob"), QStringLiteral("Bob"));
        QvChatInbox2Page::composePage = [&next]() -> QCoro::Task<std::optional<QvContactModel>> { co_return next; };
        QStringList opened;
        // Records the id of the row and the peer as one text: "bob/bob" means that both are the
        // chosen user name.
        QvChatInbox2Page::openChatPage = [&opened](QvInboxModel r, QvContactModel c) { opened << r.id + '/' + c.to; };
        auto *page = new QvChatInbox2Page();
        _f->show(page);
        QVERIFY(waitFor([&] { return !page->isBusy(); }));
        kittest::tap(page->composeButton());
        QVERIFY(waitFor([&] { return !opened.isEmpty(); }));
        QCOMPARE(opened, QStringList{"bob/bob"});
        QCOMPARE(Globals::app().chatContact.to, QStringLiteral("bob"));
        next.reset();
        kittest::tap(page->composeButton());
        testsupport::expectQuietFor(200ms);
        QCOMPARE(opened.size(), 1);
    }

    // One search per change, "" too; the newest text's answer stays; names cut at 50.
    void composeSearch()
    {
        // One character over the limit: the name is shown as 50 characters and "...". The second
        // contact's name is "Bea " and 46 more, exactly 50, and stays whole, as does the info of
        // 50.
        const std::string longName(51, 'n');
        a()->contacts = {{{"username", "bob"}, {"name", "Bob Brown"}, {"info", "sales"}},
                         {{"username", "bea"}, {"name", "Bea " + std::string(46, 'x')}, {"info", ""}},
                         {{"username", "nn"}, {"name", longName}, {"info", std::string(50, 'i')}}};
        // Holds back only the answer for "B", so it arrives after the one for "Bob", which was
        // asked later.
        a()->answerDelay = [](const Json &r) { return r.value("q", std::string()) == "B" ? 600ms : 0ms; };
        _f->addJoin(a(), true);
        auto *page = new QvComposeMsgWidget();
        _f->show(page);
        page->toField()->setText(QStringLiteral("B"));
        page->toField()->setText(QStringLiteral("Bob"));
        QVERIFY(waitFor([&] { return page->resultCards().size() == 1; }));
        QVERIFY(waitFor([&] { return requests(a(), "TYPEAHEAD_CONTACTS") == 2; }));
        // Longer than the 600 ms delay, so the late answer for "B" has come by now and must not
        // have replaced bob's result.
        testsupport::expectQuietFor(800ms);
        QCOMPARE(page->results().size(), std::size_t(1));
        QCOMPARE(page->results()[0].username, QStringLiteral("bob"));

        // Clearing the field is a change like any other: it sends a search for the empty text,
        // which finds all three contacts.
        page->toField()->clear();
        QVERIFY(waitFor([&] { return page->resultCards().size() == 3; }));
        QCOMPARE(liststest::valuesOf(*a(), QStringLiteral("TYPEAHEAD_CONTACTS"), "q").last(), QString());
        // The first label of a card is the name and the second the info.
        const QList<QLabel *> labels = page->resultCards()[2]->findChildren<QLabel *>();
        QCOMPARE(labels[0]->text(), QString(50, 'n') + QStringLiteral("..."));
        QCOMPARE(labels[1]->text(), QString(50, 'i'));
        QCOMPARE(page->resultCards()[1]->findChildren<QLabel *>()[0]->text().size(), 50);

        // An answer without "data" empties the list.
        a()->http().answerOnce("POST", QStringLiteral("/api"), sim::Response::json({{"statusCode", 200}}));
        page->toField()->setText(QStringLiteral("x"));
        QVERIFY(waitFor([&] { return page->resultCards().isEmpty(); }));
    }

    // The answer for "B" comes after the one for "Bo", which failed: the
    // list does not show "B"'s answer under "Bo".
    void composeDropsAnAnswerOlderThanTheNewestRequest()
    {
        a()->contacts = {{{"username", "bob"}, {"name", "Bob Brown"}, {"info", "sales"}}};
        a()->answerDelay = [](const Json &r) { return r.value("q", std::string()) == "B" ? 600ms : 0ms; };
        _f->addJoin(a(), true);
        auto *page = new QvComposeMsgWidget();
        _f->show(page);
        // Counts in the simulator's log, because the refused search for "Bo" takes a scripted
        // answer and does not show in requests().
        const auto asked = [&] { return _f->pbx->sim->log().count(a()->host(), QStringLiteral("/api")); };
        const int logged = asked();
        page->toField()->setText(QStringLiteral("B"));
        // "B" reached the PBX, which answers it late; "Bo" is refused at once.
        QVERIFY(waitFor([&] { return asked() == logged + 1; }));
        // Scripted only after "B" has reached the PBX; before that, "B" would have taken the
        // refusal itself.
        a()->http().answerOnce("POST", QStringLiteral("/api"), sim::Response::text("{}", 500));
        page->toField()->setText(QStringLiteral("Bo"));
        QVERIFY(waitFor([&] { return asked() == logged + 2; }));
        // Covers the 600 ms by which the answer for "B" is late.
        testsupport::expectQuietFor(1s);
        // "B" is the last search the PBX itself saw, since "Bo" was answered by the script.
        QCOMPARE(liststest::valuesOf(*a(), QStringLiteral("TYPEAHEAD_CONTACTS"), "q").last(), QStringLiteral("B"));
        // The refusal of "Bo" brought no results, and the late answer for "B" must not fill the
        // gap.
        QVERIFY(page->results().empty());
        QVERIFY(page->resultCards().isEmpty());
    }

    // A tap hands back {"data": the contact}.
    void composePick()
    {
        a()->contacts = {{{"username", "bob"}, {"name", "Bob Brown"}, {"photo", "p.png"}, {"info", "sales"}}};
        _f->addJoin(a(), true);
        auto *opener = new QWidget();
        _f->show(opener);
        auto picked = QvComposeMsgWidget::open();
        // open() returns only a task, so the page has to be looked up under the navigator. The
        // wait ends once the pointer is not null.
        QVERIFY(waitFor([&] { return NavigationService::instance().navigator()->findChild<QvComposeMsgWidget *>(); }));
        auto *page = NavigationService::instance().navigator()->findChild<QvComposeMsgWidget *>();
        page->toField()->setText(QStringLiteral("bo"));
        QVERIFY(waitFor([&] { return page->resultCards().size() == 1; }));
        kittest::tap(page->resultCards()[0]);
        // The task ends when the tap closes the page, and the contact carries the user name, the
        // name and the photo of the chosen entry.
        const std::optional<QvContactModel> contact =
            testsupport::await(std::move(picked), "the compose page's result");
        QVERIFY(contact);
        QCOMPARE(contact->to, QStringLiteral("bob"));
        QCOMPARE(contact->name, QStringLiteral("Bob Brown"));
        QCOMPARE(contact->photo, QStringLiteral("p.png"));
    }

    // Pages, "RESET_UNREAD" after each, a resume or "NEW_MESSAGE_READ" at the stored skip appends.
    void conversationPaging()
    {
        // Thirty messages, the even ones from ann and the odd ones from bob, which arrive together
        // as the first page.
        for (int i = 0; i < 30; ++i)
            a()->messages.push_back(message(i % 2 ? "bob" : "ann", i % 2 ? "ann" : "bob", "m" + std::to_string(i)));
        _f->addJoin(a(), true);
        QvChatPage *page = openChat();
        QVERIFY(waitFor([&] { return page->messages().size() == 30; }));
        QVERIFY(a()->receivedOfType(QStringLiteral("MESSAGES_MORE")).at(0) ==
                (Json{{"type", "MESSAGES_MORE"}, {"inboxid", "ann"}, {"username", "ann"}, {"q", ""}, {"skip", 0}}));
        QVERIFY(waitFor([&] { return homeCount(QStringLiteral("RESET_UNREAD")) == 1; }));
        // The first message of the answer lies lowest.
        QVERIFY(page->bubbles()[0]->mapTo(page, QPoint()).y() > page->bubbles()[1]->mapTo(page, QPoint()).y());
        QScrollBar *bar = page->messageList()->verticalScrollBar();
        // The conversation opens scrolled to its end, where the newest message lies.
        QVERIFY(waitFor([&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }));

        // Scrolled to the top: the next page, at the count shown; only one while it runs.
        a()->messages.push_back(message("bob", "ann", "older"));
        // Both positions are close enough to the top to ask for more. The second comes while the
        // first request may still run, and the skips "0,30" show that only one was sent.
        bar->setValue(50);
        bar->setValue(10);
        QVERIFY(waitFor([&] { return page->messages().size() == 31; }));
        testsupport::expectQuietFor(200ms);
        QCOMPARE(skips().join(QLatin1Char(',')), QStringLiteral("0,30"));
        // The skip remains at 30, the value the last page was asked with, although 31 messages are
        // held now.
        QCOMPARE(page->skip(), 30);
        QCOMPARE(texts(*page).last(), QStringLiteral("older"));

        Globals::app().mainStreamController.post(QStringLiteral("action=NEW_MESSAGE_READ"));
        QVERIFY(waitFor([&] { return skips().size() == 3; }));
        QCOMPARE(skips().last(), QStringLiteral("30"));
        // Asking again at 30 returns the one message there, and it is appended: 31 become 32, and
        // the resume below makes 33.
        QVERIFY(waitFor([&] { return page->messages().size() == 32; }));
        _f->lifecycle->set(platform::AppLifecycleState::resumed);
        QVERIFY(waitFor([&] { return skips().size() == 4; }));
        QCOMPARE(skips().last(), QStringLiteral("30"));
        // Four loads have succeeded: the opening, the scroll, NEW_MESSAGE_READ and the resume.
        QVERIFY(waitFor([&] { return homeCount(QStringLiteral("RESET_UNREAD")) == 4; }));

        // An answer that is not 200 keeps the list and the skip, and sends no "RESET_UNREAD".
        a()->http().answerOnce("POST", QStringLiteral("/api"), sim::Response::json({{"statusCode", 500}}));
        Globals::app().mainStreamController.post(QStringLiteral("action=NEW_MESSAGE_READ"));
        testsupport::expectQuietFor(300ms);
        // The 33 are the first 30 and one from each of the three later loads; the refused one
        // added nothing.
        QCOMPARE(page->messages().size(), std::size_t(33));
        QCOMPARE(homeCount(QStringLiteral("RESET_UNREAD")), 4);
    }

    // Spaces only: emptied, nothing sent; a text: sent to the page's peer, then reloaded from 0.
    void composerSends()
    {
        _f->addJoin(a(), true);
        QvChatPage *page = openChat(QStringLiteral("bob"));
        QVERIFY(waitFor([&] { return !page->isBusy(); }));
        QVERIFY(!page->sendButton()->isEnabled());
        // Spaces are enough to enable the button; only sending finds that nothing remains after
        // trimming, and then empties the field.
        QTest::keyClicks(page->field(), QStringLiteral("   "));
        QVERIFY(page->sendButton()->isEnabled());
        QTest::keyClick(page->field(), Qt::Key_Return);
        QVERIFY(page->field()->text().isEmpty());
        QVERIFY(!page->sendButton()->isEnabled());
        testsupport::expectQuietFor(200ms);
        QCOMPARE(requests(a(), "NEW_MESSAGE"), 0);

        // The current peer changes: this page still talks to its own.
        Globals::app().chatContact = QvContactModel(QStringLiteral("zed"), QStringLiteral("Zed"));
        // The outer spaces are trimmed before sending, so the PBX has to receive "hello bob".
        QTest::keyClicks(page->field(), QStringLiteral("  hello bob "));
        kittest::tap(page->sendButton());
        QVERIFY(waitFor([&] { return page->messages().size() == 1; }));
        QVERIFY(a()->receivedOfType(QStringLiteral("NEW_MESSAGE")).at(0) == (Json{{"type", "NEW_MESSAGE"},
                                                                                  {"username", "ann"},
                                                                                  {"from", "ann"},
                                                                                  {"to", "bob"},
                                                                                  {"roomid", ""},
                                                                                  {"message", "hello bob"},
                                                                                  {"attachment", ""}}));
        // The second 0 is the reload after sending, which starts from the beginning and not from
        // the stored skip.
        QCOMPARE(skips().join(QLatin1Char(',')), QStringLiteral("0,0"));
        QCOMPARE(texts(*page), QStringList{"hello bob"});
    }

    // A PBX that answers with all of the user's messages: the conversation
    // with bob shows bob's alone, as bubbles painted in the page.
    void conversationShowsItsPeerOnly()
    {
        _f->addJoin(a(), true);
        a()->messages = {message("alice", "ann", "hi from alice"), message("bob", "ann", "hi from bob"),
                         message("ann", "bob", "hi bob")};
        QvChatPage *page = openChat(QStringLiteral("bob"));
        // The page keeps all three messages, alice's included; the choice by peer is made when the
        // bubbles are built.
        QVERIFY(waitFor([&] { return !page->isBusy() && page->messages().size() == 3; }));
        QTRY_COMPARE(page->bubbles().size(), 2);
        QStringList shown;
        for (MessageBubble *bubble : page->bubbles())
            for (QLabel *label : bubble->findChildren<QLabel *>())
                shown << label->text();
        QVERIFY(shown.contains(QStringLiteral("hi from bob")));
        QVERIFY(shown.contains(QStringLiteral("hi bob")));
        QVERIFY(!shown.contains(QStringLiteral("hi from alice")));
    }

    // A message the PBX did not take stays in the field, the user is told,
    // and the same text goes again with Enter; the keys stay in the field.
    void unsentMessageStays_data()
    {
        QTest::addColumn<int>("fault"); // 0 500, 1 garbage, 2 HTML, 3 cut, 4 closed, 5 statusCode 500
        QTest::newRow("500") << 0;
        QTest::newRow("garbage") << 1;
        QTest::newRow("HTML") << 2;
        QTest::newRow("cut answer") << 3;
        QTest::newRow("closed connection") << 4;
        QTest::newRow("statusCode not 200") << 5;
    }

    // Makes NEW_MESSAGE fail in one of six ways, checks that the text, the button and the focus
    // are as before, then lets the same text through with a second Enter.
    void unsentMessageStays()
    {
        QFETCH(int, fault);
        shelltest::SnackLog snacks;
        _f->addJoin(a(), true);
        // Captured by reference in the hook below, so that setting it to false later ends the
        // failures without replacing the hook.
        bool failing = true;
        // Returns nothing for requests other than NEW_MESSAGE, so the conversation itself loads as
        // usual from the PBX.
        a()->answerInstead = [&failing, fault](const Json &r) -> std::optional<sim::Response> {
            if (!failing || r.value("type", std::string()) != "NEW_MESSAGE")
                return std::nullopt;
            switch (fault) {
            case 0:
                return sim::Response::empty(500);
            case 1:
                return sim::Response::text("{\"statusCode\": 2");
            case 2:
                return sim::Response::text("<html><body>Bad Gateway</body></html>", 200, "text/html");
            case 3:
                // The body would read as a success, but it has 19 bytes and the header promises
                // 400, so the answer never completes.
                return sim::Response::text("{\"statusCode\": 200}").withHeader("Content-Length", "400");
            case 4:
                return sim::Response::close();
            default:
                return sim::Response::json(Json{{"statusCode", 500}});
            }
        };
        // Keeps the wait for an answer that does not complete short.
        common::httpApiTimeout = 500ms;
        QvChatPage *page = openChat(QStringLiteral("bob"));
        QVERIFY(waitFor([&] { return !page->isBusy(); }));
        QTRY_COMPARE(QApplication::focusWidget(), page->field());
        QTest::keyClicks(page->field(), QStringLiteral("keep me"));
        QTest::keyClick(page->field(), Qt::Key_Return);
        // At least one, which allows for a request that is sent again; isSending() turning false
        // is what shows that the attempt is over.
        QVERIFY(waitFor([&] { return requests(a(), "NEW_MESSAGE") >= 1 && !page->isSending(); }));
        QCOMPARE(page->field()->text(), QStringLiteral("keep me"));
        QVERIFY(page->sendButton()->isEnabled());
        QVERIFY(texts(*page).isEmpty());
        QTRY_VERIFY(snacks.texts.join(' ').contains(QStringLiteral("still in the field")));
        QCOMPARE(QApplication::focusWidget(), page->field());

        // The next Enter is pressed without typing, so the message that arrives is the text that
        // was kept.
        failing = false;
        QTest::keyClick(page->field(), Qt::Key_Return);
        // Exactly one message also shows that the failed attempt stored nothing at the PBX.
        QVERIFY(waitFor([&] { return page->messages().size() == 1; }));
        QCOMPARE(texts(*page), QStringList{"keep me"});
        QVERIFY(page->field()->text().isEmpty());
        QCOMPARE(QApplication::focusWidget(), page->field());
    }

    // The conversation has a named way back: its arrow, Escape and the
    // mouse's back button each take the user to the inbox; a conversation
    // pushed over the shell (a new one) goes from the page stack.
    void conversationGoesBack_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("arrow") << "arrow";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("mouse back") << "mouse";
    }

    // Pushes the conversation over an empty page and leaves it in the way the row names. The stack
    // has to return to its old depth, the page has to be deleted, and the shell has to be asked
    // for the inbox exactly once.
    void conversationGoesBack()
    {
        QFETCH(QString, how);
        _f->addJoin(a(), true);
        Globals::app().chatContact = QvContactModel(QStringLiteral("bob"), QStringLiteral("Bob"));
        _f->show(new QWidget());
        auto *page = new QvChatPage(QvInboxModel(), Globals::app().chatContact);
        ZKNavigator *navigator = NavigationService::instance().navigator();
        QVERIFY(navigator);
        const int depth = navigator->depth();
        navigator->push(page);
        // Waits for the focus, because the Escape key is sent to the field.
        QTRY_COMPARE(QApplication::focusWidget(), page->field());
        QCOMPARE(page->backButton()->accessibleName(), QStringLiteral("Back"));
        QCOMPARE(page->backButton()->toolTip(), QStringLiteral("Back"));
        // Turns null when the page is deleted, which tells a page that is gone from one that is
        // only hidden.
        const QPointer<QvChatPage> alive(page);
        if (how == QLatin1String("arrow"))
            kittest::tap(page->backButton());
        else if (how == QLatin1String("escape"))
            QTest::keyClick(page->field(), Qt::Key_Escape);
        else
            QTest::mouseClick(page, Qt::BackButton, Qt::NoModifier, QPoint(20, 200));
        QTRY_COMPARE(navigator->depth(), depth);
        QTRY_VERIFY(!alive);
        QCOMPARE(homeCount(QStringLiteral("show_chatinbox")), 1);
    }

    // "/" attachments come from the API server and whole https addresses as they are; no other scheme is fetched.
    void attachments()
    {
        // A server that only listens, on a port the system picks. It is there to notice a
        // connection if the page tried to fetch the plain http address.
        QTcpServer plain;
        QVERIFY(plain.listen(QHostAddress::LocalHost));
        const std::string http = "http://127.0.0.1:" + std::to_string(plain.serverPort()) + "/x.png";
        const std::string https = ss(_f->pbx->sim->uploads().url()) + "/images/sample.png";
        // The picture exists on the API server and not on the PBX, so it can only show if the path
        // is resolved against the API server.
        _f->pbx->sim->api().answerAlways("GET", QStringLiteral("/p.png"),
                                         sim::Response::bytes(sim::UploadImages::samplePng(), "image/png"));
        // The first two can be fetched, a path and an https address; the file and http addresses
        // must not be, and their bubbles have no attachment.
        a()->messages = {message("bob", "ann", "", "/p.png"), message("bob", "ann", "web", https),
                         message("bob", "ann", "file", "file:///etc/passwd"), message("bob", "ann", "plain", http)};
        _f->addJoin(a(), true);
        QvChatPage *page = openChat();
        QVERIFY(waitFor([&] { return page->bubbles().size() == 4; }));
        QList<MessageBubble *> bubbles = page->bubbles();
        QVERIFY(bubbles[0]->attachment());
        QCOMPARE(bubbles[0]->attachment()->address(), _f->pbx->sim->api().url() + QStringLiteral("/p.png"));
        QVERIFY(waitFor([&] { return bubbles[0]->attachment()->showsPicture(); }));
        QVERIFY(waitFor([&] { return bubbles[1]->attachment()->showsPicture(); }));
        // A message that is only a picture has no text label at all, not an empty one.
        QVERIFY(!bubbles[0]->findChild<QLabel *>(QStringLiteral("bubbleText")));
        QVERIFY(!bubbles[2]->attachment());
        QVERIFY(!bubbles[3]->attachment());
        testsupport::expectQuietFor(300ms);
        // The 300 ms before this let the event loop take a connection, so an empty queue means
        // that none was tried.
        QVERIFY(!plain.hasPendingConnections());
    }

    // The bubbles' gradient lies over the list's visible area: each bubble takes the colour of its height in
    // the list, and keeps doing so as the list scrolls.
    void gradientFollowsTheList()
    {
        // All messages are from ann, so all bubbles take the colours for own messages, and
        // fourteen of them are enough to make the list scroll.
        for (int i = 0; i < 14; ++i)
            a()->messages.push_back(message("ann", "bob", "message " + std::to_string(i)));
        _f->addJoin(a(), true);
        QvChatPage *page = openChat();
        QVERIFY(waitFor([&] { return page->bubbles().size() == 14; }));
        QWidget *viewport = page->messageList()->viewport();
        QScrollBar *bar = page->messageList()->verticalScrollBar();
        QVERIFY(waitFor([&] { return bar->maximum() > 0; }));
        // Two positions, the end and the middle: the same bubble then lies at another height and
        // has to change its colour with it.
        for (int scroll : {bar->maximum(), bar->maximum() / 2}) {
            bar->setValue(scroll);
            // Lets the scrolling and the repaint happen before the window is grabbed.
            QApplication::processEvents();
            const QImage shot = _f->window->grab().toImage();
            QCOMPARE(shot.size(), QSize(1280, 720));
            int checked = 0;
            for (MessageBubble *bubble : page->bubbles()) {
                auto *background = bubble->findChild<QWidget *>(QStringLiteral("bubbleBackground"));
                // A point 6 pixels from the left edge at half height, measured in the list's
                // visible area because the gradient is laid over that area.
                const QPoint inList = background->mapTo(viewport, QPoint(6, background->height() / 2));
                // Leaves out bubbles whose point is scrolled out of view or within 4 pixels of the
                // edge.
                if (inList.y() < 4 || inList.y() > viewport->height() - 4)
                    continue;
                const QColor want =
                    gradientAt(MessageBubble::ownTop, MessageBubble::ownBottom, inList.y(), viewport->height());
                // The same point, now in the window's coordinates, since the picture shows the
                // whole window.
                const QColor got =
                    shot.pixelColor(background->mapTo(_f->window.get(), QPoint(6, background->height() / 2)));
                QVERIFY2(near(got, want),
                         qPrintable(QStringLiteral("at %1: %2, not %3").arg(inList.y()).arg(got.name(), want.name())));
                ++checked;
            }
            // Bubbles can be skipped above, so without this the loop could pass without comparing
            // a single colour.
            QVERIFY(checked >= 3);
        }
    }
};

// As the class is defined in this .cpp file, its generated meta-object code has to be included
// below it.
QUORVEL_TEST_MAIN(TestChatPages)
#include "tst_chat_pages.moc"
