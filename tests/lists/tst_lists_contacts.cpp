// The phone contacts page against the simulated central API over TLS.
#include "app/globals/globals.h"
#include "app/ui/components/floatingButton.h"
#include "app/widgets/myContact/addContactSheet.h"
#include "app/widgets/myContact/selectPhoneContactPage.h"
#include "app/zeph_kit_core/components/buttons/zk_buttons.h"
#include "app/zeph_kit_core/screens/empty_screens/empty_line.h"
#include "sim/central/central_actions.h"
#include "sim/central/myphone_joins.h"
#include "tests/kit1/kit_test_util.h"
#include "tests/lists/listsFixture.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_main.h"

#include <QLabel>
#include <QLineEdit>
#include <QTextDocument>

using namespace std::chrono_literals;

using liststest::waitFor;

namespace {

// Keeps the order of the rows, so comparing with a list of names checks the order as well.
QStringList names(const std::vector<TypeAheadContactPhoneModel> &rows)
{
    QStringList out;
    for (const auto &r : rows)
        out << r.name;
    return out;
}

} // namespace

// Each test seeds the simulated central store through stored(), then calls open(), which returns
// once the page has its list. The page loads that list a single time and searches in its own copy,
// so later changes to the store do not reach it. Contacts added on the page are checked on both
// sides, in contacts() and in stored().
class TestListsContacts final : public QObject {
    Q_OBJECT

    std::unique_ptr<liststest::ListsFixture> _f;
    QPointer<SelectPhoneContactPage> _page;

    // A reference into the live store of the simulator, not a copy: assigning to it seeds the
    // contacts, and reading it later shows what the page saved.
    std::vector<Json> &stored() { return _f->pbx->sim->state<sim::MyPhoneJoins>().contacts[QStringLiteral("ann")]; }

    void open(QSize size = QSize(800, 600))
    {
        _f->addJoin(_f->pbx->a, true);
        _page = new SelectPhoneContactPage();
        _f->show(_page, size);
        // A refused list counts as loaded too, so this wait also serves the test of the refusal.
        QVERIFY(waitFor([&] { return _page->loaded(); }));
    }

private Q_SLOTS:
    void init()
    {
        _f = std::make_unique<liststest::ListsFixture>();
        QVERIFY(_f->start());
        // The names mix upper and lower case, and "Carol Alison" has "al" only in its second word,
        // which tells a match at the beginning of the name from one at any word.
        stored() = {{{"number", "5550101"}, {"name", "Alice Smith"}},
                    {{"number", "5550102"}, {"name", "bob Jones"}},
                    {{"number", "5550103"}, {"name", "Carol Alison"}},
                    {{"number", "5550104"}, {"name", "ALFRED"}}};
    }

    void cleanup()
    {
        // Read before the reset, as the problems live in the simulator; the check comes last so
        // that a failure cannot skip the teardown.
        const QStringList problems = _f->problems();
        _f.reset();
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    void search_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("prefix in any case") << "al" << QStringList{"Alice Smith", "ALFRED"};
        QTest::newRow("upper-case text") << "BOB" << QStringList{"bob Jones"};
        // Smith is the second word of a stored name, so a search anywhere in the name would find
        // it.
        QTest::newRow("only at the beginning") << "smith" << QStringList{};
        QTest::newRow("empty shows all") << "" << QStringList{"Alice Smith", "bob Jones", "Carol Alison", "ALFRED"};
    }

    void search()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, shown);
        open();
        QVERIFY(_page->searchField()->hasFocus());
        QCOMPARE(names(_page->shown()).size(), 4);
        // Goes through a text that finds nothing first. The field starts out empty, and setting an
        // empty text on it would change nothing, so the row that expects all contacts would pass
        // without any search.
        _page->searchField()->setText(QStringLiteral("zz"));
        QVERIFY(_page->shown().empty());
        _page->searchField()->setText(typed);
        QCOMPARE(names(_page->shown()), shown);
        QCOMPARE(_page->cards().size(), shown.size());
        // Loaded once: searching asks the central API nothing.
        QCOMPARE(_f->pbx->sim->log().matching(sim::servers::api, QStringLiteral("/api/myphone"), "POST").size(), 1u);
    }

    void columns_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        // The widths sit on both sides of each limit. In these rows the count is the width divided
        // by 300, rounded down: 899 gives 2 and 900 gives 3.
        QTest::newRow("599") << 599 << 1;
        QTest::newRow("600") << 600 << 2;
        QTest::newRow("899") << 899 << 2;
        QTest::newRow("900") << 900 << 3;
        QTest::newRow("1200") << 1200 << 4;
    }

    // Cards side by side as the width allows, each 3.5 times as wide as high.
    void columns()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        open(QSize(width, 600));
        QVERIFY(waitFor([&] { return _page->cards().size() == 4; }));
        // Retried, because the layout may follow the size of the window a little later.
        QTRY_COMPARE(_page->columns(), columns);
        // Cards in one row share their top edge, so the number of different y values is the number
        // of rows.
        QList<int> tops;
        for (QWidget *card : _page->cards()) {
            if (!tops.contains(card->y()))
                tops << card->y();
        }
        // Four cards over the columns, rounded up: 3 columns give (4 + 2) / 3 = 2 rows, and 4
        // columns give 7 / 4 = 1.
        QCOMPARE(tops.size(), (4 + columns - 1) / columns);
        const QWidget *card = _page->cards()[0];
        // One pixel of slack, since the height is a whole number and the width over 3.5 mostly is
        // not.
        QVERIFY(qAbs(card->width() / 3.5 - card->height()) <= 1.0);
    }

    // A long number is cut on the card and dialled whole.
    void cardDialsTheWholeNumber()
    {
        // 7 characters and 50 nines make 57, so the card has to cut the last 7 and add the dots.
        const QString number = QStringLiteral("+1 555 ") + QString(50, QLatin1Char('9'));
        stored() = {{{"number", ss(number)}, {"name", "Long"}}};
        open();
        QVERIFY(waitFor([&] { return _page->cards().size() == 1; }));
        QLabel *shown = _page->cards()[0]->findChild<QLabel *>();
        QCOMPARE(shown->text(), number.left(50) + QStringLiteral("..."));
        kittest::tap(_page->cards()[0]);
        QVERIFY(waitFor([&] { return !_f->calls().isEmpty(); }));
        // Dialled whole, as the dialler cleans a typed number.
        QCOMPARE(_f->calls(), QStringList{_f->pbx->a->host() + QStringLiteral("/101 ") +
                                          Globals::normalizeNumber(number) + QStringLiteral(" audio")});
    }

    // The sheet checks its fields, saves trimmed, and adds only what the store took.
    void addContact_data()
    {
        // The two error columns are for the field checks made before anything is sent. A refusal
        // by the server shows elsewhere, in saveError(), so its row expects both to be empty.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("nameError");
        QTest::addColumn<QString>("phoneError");
        QTest::addColumn<bool>("added");
        QTest::newRow("saved trimmed") << "  Dan  "
                                       << " 5550109 " << false << ""
                                       << "" << true;
        QTest::newRow("blanks pass, saved empty") << "   "
                                                  << "5550110" << false << ""
                                                  << "" << true;
        QTest::newRow("no name") << ""
                                 << "5550111" << false << "Enter name"
                                 << "" << false;
        QTest::newRow("no number") << "Eve"
                                   << "" << false << ""
                                   << "Enter phone number" << false;
        QTest::newRow("refused by the server") << "Fay"
                                               << "5550112" << true << ""
                                               << "" << false;
    }

    void addContact()
    {
        QFETCH(QString, name);
        QFETCH(QString, phone);
        QFETCH(bool, refused);
        QFETCH(QString, nameError);
        QFETCH(QString, phoneError);
        QFETCH(bool, added);
        // Refuses the saving action only; the list itself still loads, so open() works as in the
        // other rows.
        if (refused)
            _f->pbx->sim->state<sim::CentralActions>().refuse(QStringLiteral("myphone"),
                                                              QStringLiteral("UPSERT_CONTACTPHONE"), 500);
        open();
        _page->addButton()->click();
        // Guarded, because the sheet goes away by itself after a successful save.
        QPointer<AddContactSheet> sheet = _page->addContactSheet();
        QVERIFY(sheet);
        sheet->nameController()->setPlainText(name);
        sheet->phoneController()->setPlainText(phone);
        kittest::tap(sheet->saveButton()->button());
        QCOMPARE(sheet->nameError(), nameError);
        QCOMPARE(sheet->phoneError(), phoneError);
        // Uses the text as typed, not trimmed: a name of three blanks is not empty, passes the
        // check and is sent.
        const bool asks = !name.isEmpty() && !phone.isEmpty();
        // The sheet may already be gone when the save ends, so a null pointer counts as finished.
        if (asks)
            QVERIFY(waitFor([&] { return !sheet || !sheet->isSaving(); }));
        if (added)
            QTRY_COMPARE(_page->contacts().size(), 5u);
        else
            testsupport::expectQuietFor(50ms);
        QCOMPARE(_page->contacts().size(), added ? 5u : 4u);
        // The sheet closes only when the contact was added; after an error it stays open.
        QCOMPARE(bool(_page->addContactSheet()), !added);
        if (added) {
            // For the name of blanks this is the empty text, in the page's list and in the store
            // alike.
            QCOMPARE(_page->contacts().back().name, name.trimmed());
            QCOMPARE(_page->contacts().back().number, phone.trimmed());
            QCOMPARE(stored().size(), 5u);
            QCOMPARE(dumpJson(stored().back()["name"]), dumpJson(Json(ss(name.trimmed()))));
            QCOMPARE(dumpJson(stored().back()["username"]), dumpJson(Json("")));
        } else {
            QCOMPARE(stored().size(), 4u);
            // The fields keep exactly what was typed, blanks included, so the user can correct it
            // and save again.
            QCOMPARE(sheet->nameController()->toPlainText(), name);
            if (refused)
                QVERIFY(!sheet->saveError().isEmpty());
        }
    }

    // An empty list says so in one painted line: no contacts at all, or
    // none that the search finds; a list with contacts says nothing.
    void emptyListSaysSo_data()
    {
        QTest::addColumn<bool>("none");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("line");
        QTest::newRow("no contacts") << true << ""
                                     << "No contacts";
        QTest::newRow("none found") << false << "zz"
                                    << "No results";
        QTest::newRow("contacts shown") << false << "al"
                                        << "";
    }
    void emptyListSaysSo()
    {
        QFETCH(bool, none);
        QFETCH(QString, typed);
        QFETCH(QString, line);
        // Must come before open(), as the page does not ask for the list again.
        if (none)
            stored().clear();
        open();
        _page->searchField()->setText(typed);
        auto *empty = _page->findChild<ZKEmptyLine *>(QStringLiteral("contactsEmpty"));
        QVERIFY(empty);
        // The row without a line expects the widget to exist but stay hidden.
        QCOMPARE(empty->isVisible(), !line.isEmpty());
        if (line.isEmpty())
            return;
        QCOMPARE(empty->text(), line);
        QVERIFY(kittest::countPaintedBy(_page->window(), empty, QStringLiteral("contacts_empty")) > 50);
    }

    // A refused list shows no contacts and no message.
    void refusedList()
    {
        // The refusal is set before the page is made, since its only request for the list goes out
        // on opening. The test then expects an idle, empty page with no snack.
        _f->pbx->sim->state<sim::CentralActions>().refuse(QStringLiteral("myphone"),
                                                          QStringLiteral("GET_CONTACTPHONELIST"), 403);
        open();
        QVERIFY(_page->contacts().empty());
        QVERIFY(_page->cards().isEmpty());
        QVERIFY(_f->snacks.isEmpty());
    }

    void backButton()
    {
        open();
        auto buttons = _page->findChildren<FloatingButton *>();
        QCOMPARE(buttons.size(), 2);
        // The two buttons are told apart by their place in the child list; the tooltips confirm
        // that order before the second one is clicked.
        QCOMPARE(buttons[0]->toolTip(), QStringLiteral("Add new contact"));
        QCOMPARE(buttons[1]->toolTip(), QStringLiteral("Back"));
        buttons[1]->click();
        QVERIFY(waitFor([&] { return !_f->pbx->home.isEmpty(); }));
        // Can be compared as the whole stream because addJoin() has already removed the
        // registration's report.
        QCOMPARE(_f->pbx->home, QStringList{"action=show_extensions"});
    }
};

QUORVEL_TEST_MAIN(TestListsContacts)
#include "tst_lists_contacts.moc"
