// A long inbox makes cards for what is shown and a screenful ahead, more as
// it scrolls, always in the inbox's order; against a simulated PBX over TLS.
#include "app/globals/globals.h"
#include "app/widgets/chat/qvChatInbox2Page.h"
#include "tests/kit1/kit_test_util.h"
#include "tests/lists/listsFixture.h"
#include "tests/support/test_main.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

using liststest::waitFor;

namespace inboxscale {

// Conversations of ann with peer0, peer1, ... in that order, the last
// message each time the peer's.
std::vector<Json> inboxOf(int count)
{
    std::vector<Json> rows;
    for (int i = 0; i < count; ++i) {
        const std::string peer = "peer" + std::to_string(i);
        rows.push_back({{"id", "ann"},
                        {"created", "2026-12-16T10:00:00"},
                        {"from", peer},
                        {"fromname", peer + " N"},
                        {"to", "ann"},
                        {"toname", "ann N"},
                        {"message", "message " + std::to_string(i)}});
    }
    return rows;
}

QStringList cardNames(const QvChatInbox2Page &page)
{
    QStringList out;
    for (QWidget *card : page.rowCards())
        out << card->findChild<QLabel *>(QStringLiteral("inboxName"))->text();
    return out;
}

QStringList expectedNames(int count)
{
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << QStringLiteral("peer%1 N").arg(i);
    return out;
}

QScrollBar *scrollBar(QvChatInbox2Page *page)
{
    return page->findChild<QScrollArea *>()->verticalScrollBar();
}

// Whether the made cards reach below the bottom of what the list shows.
bool cardsFillTheView(QvChatInbox2Page *page)
{
    const QList<QWidget *> cards = page->rowCards();
    if (cards.isEmpty())
        return false;
    const QWidget *viewport = page->findChild<QScrollArea *>()->viewport();
    const QPoint bottom = cards.last()->mapTo(viewport, QPoint(0, cards.last()->height()));
    return bottom.y() >= viewport->height();
}

} // namespace inboxscale

using namespace inboxscale;

class TestInboxScale final : public QObject {
    Q_OBJECT

    std::unique_ptr<liststest::ListsFixture> _f;

    QvChatInbox2Page *openInbox(int rows, QSize size)
    {
        _f->pbx->a->inbox = inboxOf(rows);
        _f->addJoin(_f->pbx->a, true);
        auto *page = new QvChatInbox2Page();
        _f->show(page, size);
        if (!waitFor([&] { return !page->isBusy() && page->rows().size() == std::size_t(rows); }))
            return nullptr;
        return page;
    }

private Q_SLOTS:
    void init()
    {
        _f = std::make_unique<liststest::ListsFixture>();
        QVERIFY(_f->start());
    }

    void cleanup()
    {
        const QStringList problems = _f->problems();
        _f.reset();
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    // A short inbox has every card at once, however tall the window; a long
    // one fills the view and stops there.
    void theFirstCardsFillTheView_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("all");
        QTest::newRow("fewer than a go") << 3 << 720 << true;
        QTest::newRow("one more than a go, a tall window") << QvChatInbox2Page::cardsAtATime + 1 << 8000 << true;
        QTest::newRow("2,000 in the default window") << 2000 << 720 << false;
    }
    void theFirstCardsFillTheView()
    {
        QFETCH(int, rows);
        QFETCH(int, height);
        QFETCH(bool, all);
        QvChatInbox2Page *page = openInbox(rows, QSize(1280, height));
        QVERIFY(page);
        if (all) {
            QVERIFY(waitFor([&] { return page->rowCards().size() == rows; }));
        } else {
            QVERIFY(waitFor([&] { return cardsFillTheView(page); }));
            testsupport::expectQuietFor(std::chrono::milliseconds(200));
            QVERIFY2(page->rowCards().size() <= 3 * QvChatInbox2Page::cardsAtATime,
                     qPrintable(QString::number(page->rowCards().size())));
        }
        QCOMPARE(cardNames(*page), expectedNames(int(page->rowCards().size())));
    }

    // Scrolled to its end again and again, the list makes every card, in
    // order, and a late card opens its own conversation.
    void scrollingMakesTheRestInOrder()
    {
        constexpr int rows = 500;
        QvChatInbox2Page *page = openInbox(rows, QSize(1280, 720));
        QVERIFY(page);
        QVERIFY(waitFor([&] {
            scrollBar(page)->setValue(scrollBar(page)->maximum());
            return page->rowCards().size() == rows;
        }));
        QCOMPARE(cardNames(*page), expectedNames(rows));
        QWidget *last = page->rowCards().last();
        QScrollArea *scroll = page->findChild<QScrollArea *>();
        scroll->ensureWidgetVisible(last);
        kittest::tap(last);
        QVERIFY(waitFor([&] { return Globals::app().chatContact.to == QStringLiteral("peer%1").arg(rows - 1); }));
    }

    // A reload replaces every card made so far by those of the new answer.
    void aReloadStartsAgain()
    {
        QvChatInbox2Page *page = openInbox(300, QSize(1280, 720));
        QVERIFY(page);
        QVERIFY(waitFor([&] {
            scrollBar(page)->setValue(scrollBar(page)->maximum());
            return page->rowCards().size() > 2 * QvChatInbox2Page::cardsAtATime;
        }));
        _f->pbx->a->inbox = inboxOf(2);
        Globals::app().mainStreamController.post(QStringLiteral("action=reload_chatinbox"));
        QVERIFY(waitFor([&] { return page->rows().size() == 2 && page->rowCards().size() == 2; }));
        QCOMPARE(cardNames(*page), expectedNames(2));
        QVERIFY(waitFor([&] { return page->findChildren<QWidget *>(QStringLiteral("inboxRow")).size() == 2; }));
    }
};

QUORVEL_TEST_MAIN(TestInboxScale)
#include "tst_inbox_scale.moc"
