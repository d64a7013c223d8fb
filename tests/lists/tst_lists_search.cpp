// The extension search against a simulated PBX over TLS.
#include "app/globals/bus_message.h"
#include "app/globals/globals.h"
#include "app/models/sip/sipJoinModel.h"
#include "app/widgets/myPhone/extensionsSearchPage.h"
#include "app/zeph_kit_core/screens/empty_screens/empty_line.h"
#include "tests/kit1/kit_test_util.h"
#include "tests/lists/listsFixture.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_main.h"

#include <QLabel>
#include <QLineEdit>

using namespace std::chrono_literals;
using liststest::waitFor;

namespace {

// Types into an extension search page while a simulated PBX answers from a list the test can
// change. Requests and answers are asynchronous, so the tests poll both ends: asked() tells what
// reached the PBX, and this function tells what the page now holds. Data that the first answers
// depend on must be set before the text changes. Where nothing should happen, the tests wait for a
// quiet time before they check.
QStringList shownExtensions(const ExtensionsSearchPage &page)
{
    QStringList out;
    for (const TypeAheadExtensionModel &r : page.results())
        out << r.extension;
    return out;
}

} // namespace

class TestListsSearch final : public QObject {
    Q_OBJECT

    std::unique_ptr<liststest::ListsFixture> _f;
    QPointer<ExtensionsSearchPage> _page;

    sim::PbxServer *a() { return _f->pbx->a; }
    // Reads the PBX's received requests anew on each call, so it can be polled. The list grows
    // over the whole test, which is why the expected sizes below are running totals.
    QStringList asked() { return liststest::valuesOf(*a(), QStringLiteral("TYPEAHEAD_EXTENSIONS"), "q"); }

    // The join has to be added before the page is made, because the page keeps the join it finds
    // selected at that moment.
    void open()
    {
        _f->addJoin(a(), true);
        _page = new ExtensionsSearchPage();
        _f->show(_page);
    }

private Q_SLOTS:
    void init()
    {
        _f = std::make_unique<liststest::ListsFixture>();
        QVERIFY(_f->start());
        // The searches below rely on these names: "Am" finds 201 and 202, "Bea" finds only 310,
        // and an empty text finds all three.
        _f->pbx->a->extensions = {{{"number", "201"}, {"name", "Amy Adams"}},
                                  {{"number", "202"}, {"name", "Amos Burton"}},
                                  {{"number", "310"}, {"name", "Bea Cole"}}};
    }

    void cleanup()
    {
        // The problems are copied out before the fixture is destroyed. The check comes last
        // because a failing QVERIFY2 returns at once and would leave the fixture alive.
        const QStringList problems = _f->problems();
        _f.reset();
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    // Escape leads back to the directory as the corner's arrow does, from
    // the search field and from the page's other controls alike.
    void escapeGoesBack_data()
    {
        QTest::addColumn<QString>("from");
        QTest::newRow("the search field") << "field";
        QTest::newRow("the back arrow") << "searchBack";
    }
    void escapeGoesBack()
    {
        QFETCH(QString, from);
        open();
        // The word "field" stands for the page's line edit, found by its type; other rows give an
        // object name.
        QWidget *at = from == QLatin1String("field") ? static_cast<QWidget *>(_page->findChild<QLineEdit *>())
                                                     : _page->findChild<QWidget *>(from);
        QVERIFY(at);
        at->setFocus(Qt::TabFocusReason);
        QTest::keyClick(at, Qt::Key_Escape);
        QTRY_COMPARE(_f->pbx->home, QStringList{QStringLiteral("action=show_extensions")});
    }

    // One request per change, with the text as typed: blanks kept, "" after deleting.
    void asksWithTheTextAsTyped()
    {
        open();
        QVERIFY(_page->searchField()->hasFocus());
        QTest::keyClicks(_page->searchField(), QStringLiteral("Am "));
        QVERIFY(waitFor([&] { return asked().size() == 3; }));
        // Sent one by one; the PBX may take them in any order.
        QStringList texts = asked();
        texts.sort();
        // The inner brackets keep the preprocessor from taking the commas in the list as further
        // macro arguments.
        QCOMPARE(texts, (QStringList{"A", "Am", "Am "}));
        // The blank at the end counts: neither "Amy Adams" nor "Amos Burton" contains "Am " with a
        // blank after the m.
        QVERIFY(waitFor([&] { return shownExtensions(*_page).isEmpty(); }));
        QTest::keyClick(_page->searchField(), Qt::Key_Backspace);
        QVERIFY(waitFor([&] { return shownExtensions(*_page) == QStringList({"201", "202"}); }));
        _page->searchField()->clear();
        // Three typed characters, one backspace and one clear make five requests.
        QVERIFY(waitFor([&] { return asked().size() == 5; }));
        QCOMPARE(asked().last(), QString());
        QVERIFY(waitFor([&] { return shownExtensions(*_page).size() == 3; }));
        QCOMPARE(liststest::valuesOf(*a(), QStringLiteral("TYPEAHEAD_EXTENSIONS"), "username").first(),
                 QStringLiteral("ann"));
    }

    // A search that finds nothing says so in a painted line; results, or no
    // text at all, put it away.
    void noResultSaysSo()
    {
        open();
        _page->searchField()->setText(QStringLiteral("Zed"));
        // isVisibleTo() asks whether the line would show along with its page, so the state of the
        // window around them doesn't matter.
        QVERIFY(waitFor([&] { return _page->emptyLine()->isVisibleTo(_page); }));
        QCOMPARE(_page->emptyLine()->text(), QStringLiteral("No results"));
        // A visible widget may still have drawn nothing, so the painting is checked separately.
        QVERIFY(kittest::countPaintedBy(_page, _page->emptyLine(), QStringLiteral("search_no_result")) > 100);
        _page->searchField()->setText(QStringLiteral("Am"));
        QVERIFY(waitFor([&] { return shownExtensions(*_page).size() == 2; }));
        QVERIFY(!_page->emptyLine()->isVisibleTo(_page));
        // With the PBX emptied, even the empty text finds nothing. The line must stay hidden all
        // the same, so an empty result alone is not enough to show it.
        a()->extensions.clear();
        _page->searchField()->clear();
        QVERIFY(waitFor([&] { return asked().size() == 3 && shownExtensions(*_page).isEmpty(); }));
        QVERIFY(!_page->emptyLine()->isVisibleTo(_page));
    }

    // Answers that come back out of order leave the newest text's results.
    void newestTextWins()
    {
        // Only the answer to "A" is held back, so the answer to the later "Bea" overtakes it.
        a()->answerDelay = [](const Json &request) { return request.value("q", std::string()) == "A" ? 700ms : 0ms; };
        open();
        _page->searchField()->setText(QStringLiteral("A"));
        // The first request must have reached the PBX before the text changes; otherwise there
        // might be no late answer to test.
        QVERIFY(waitFor([&] { return asked().size() == 1; }));
        _page->searchField()->setText(QStringLiteral("Bea"));
        QVERIFY(waitFor([&] { return shownExtensions(*_page) == QStringList{"310"}; }));
        // 900 ms outlasts the delay of 700 ms, so the old answer has had time to arrive and do
        // harm before the list is checked again.
        testsupport::expectQuietFor(900ms);
        QCOMPARE(shownExtensions(*_page), QStringList{"310"});
    }

    void failedAnswerKeepsTheList_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // The rows fail at different depths: the HTTP status, the JSON syntax, and valid JSON
        // whose data is an object.
        QTest::newRow("HTTP 500") << 500 << QByteArray("{}");
        QTest::newRow("not JSON") << 200 << QByteArray("<html>");
        QTest::newRow("data not a list") << 200 << QByteArray(R"({"statusCode":200,"data":{"a":1}})");
    }

    void failedAnswerKeepsTheList()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        open();
        _page->searchField()->setText(QStringLiteral("Am"));
        QVERIFY(waitFor([&] { return shownExtensions(*_page).size() == 2; }));
        // Set only after the first search has filled the list, so that the single bad answer goes
        // to the second request.
        a()->http().answerOnce("POST", QStringLiteral("/api"), sim::Response::text(body, status, "application/json"));
        _page->searchField()->setText(QStringLiteral("Bea"));
        // Counts requests in the simulator's log, the good one and the failing one. The quiet time
        // after it lets the page handle the bad answer.
        QVERIFY(waitFor([&] { return _f->pbx->sim->log().count(a()->host(), QStringLiteral("/api")) >= 2; }));
        testsupport::expectQuietFor(200ms);
        QCOMPARE(shownExtensions(*_page), (QStringList{"201", "202"}));
    }

    // A result cut at 50 characters; a tap posts exactly the dial message, even for an
    // extension with "#" and "&" in it; a result without extension does nothing.
    void resultsAndTaps()
    {
        const QString longName(51, QLatin1Char('n'));
        a()->extensions = {{{"number", "20#1&x=2"}, {"name", ss(longName)}}, {{"number", ""}, {"name", "nobody"}}};
        open();
        _page->searchField()->setText(QStringLiteral("n"));
        QVERIFY(waitFor([&] { return _page->resultCards().size() == 2; }));
        const QList<QLabel *> labels = _page->resultCards()[0]->findChildren<QLabel *>();
        QCOMPARE(labels[0]->text(), QString(50, QLatin1Char('n')) + QStringLiteral("..."));
        // As plain text, a name that contains markup is shown as its characters and not rendered.
        QCOMPARE(labels[0]->textFormat(), Qt::PlainText);
        // The card without an extension is tapped first. If it posted anything, home would hold
        // two messages at the end instead of one.
        kittest::tap(_page->resultCards()[1]);
        kittest::tap(_page->resultCards()[0]);
        QVERIFY(waitFor([&] { return !_f->pbx->home.isEmpty(); }));
        testsupport::expectQuietFor(50ms);
        QCOMPARE(_f->pbx->home.size(), 1);
        const BusMessage m = BusMessage::parse(_f->pbx->home[0]);
        QCOMPARE(m.action(), QStringLiteral("dial"));
        QCOMPARE(m.value(QStringLiteral("number")), QStringLiteral("20#1&x=2"));
        QCOMPARE(m.value(QStringLiteral("hasvideo")), QStringLiteral("false"));
        QCOMPARE(m.pairs().size(), 3);
    }

    // The page asks the join selected when it was made; a join without keys sends nothing.
    void keepsItsJoin()
    {
        open();
        // The second join arrives when the page already exists; the request must still go to the
        // first PBX.
        _f->addJoin(_f->pbx->b, true);
        _page->searchField()->setText(QStringLiteral("Am"));
        QVERIFY(waitFor([&] { return asked().size() == 1; }));
        QVERIFY(_f->pbx->b->receivedOfType(QStringLiteral("TYPEAHEAD_EXTENSIONS")).empty());

        // The key is cleared before the second page is made, so that page starts with a join that
        // has none. It is never shown: changing its text is enough to set off a search.
        Globals::sipjoinSelected->kiv_key.clear();
        ExtensionsSearchPage keyless;
        keyless.searchField()->setText(QStringLiteral("x"));
        testsupport::expectQuietFor(200ms);
        QVERIFY(_f->pbx->b->receivedOfType(QStringLiteral("TYPEAHEAD_EXTENSIONS")).empty());
        // The request must not turn up at the other API server either, so both possible receivers
        // are checked.
        QVERIFY(_f->pbx->sim->log().matching(sim::servers::api, QStringLiteral("/api/myphone"), "POST").empty());
    }
};

QUORVEL_TEST_MAIN(TestListsSearch)
#include "tst_lists_search.moc"
