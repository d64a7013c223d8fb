// The dial pad: keyboard and keys into one text, delete, and the dial message.
#include "app/globals/bus_message.h"
#include "app/globals/globals.h"
#include "app/widgets/action_button.h"
#include "app/widgets/myPhone/keypadWidget.h"
#include "tests/kit1/kit_test_util.h"
#include "tests/lists/listsFixture.h"
#include "tests/support/test_main.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>

using liststest::waitFor;

// Drives a KeypadWidget shown by a fixture whose pbx gathers the posted bus messages in home. The
// tests fill the number field by keys, by keyboard or directly, then check the field's text or the
// message that a tap caused. Qt Test runs init() and cleanup() around each test and each data row,
// so the field and home start afresh every time.
class TestListsKeypad final : public QObject {
    Q_OBJECT

    std::unique_ptr<liststest::ListsFixture> _f;
    QPointer<KeypadWidget> _pad;

    void key(const QString &k) { kittest::tap(_pad->keyButton(k)->circle()); }

    // Takes the message out of home, so a later call can't read it again. The result of waitFor is
    // ignored on purpose of the next step: after a timeout the list is still empty, takeLast()
    // would be invalid, and "<nothing>" makes the caller's comparison fail with a readable value.
    QString dialled()
    {
        kittest::tap(_pad->callButton()->circle());
        waitFor([&] { return !_f->pbx->home.isEmpty(); });
        return _f->pbx->home.isEmpty() ? QStringLiteral("<nothing>") : _f->pbx->home.takeLast();
    }

private Q_SLOTS:
    void init()
    {
        _f = std::make_unique<liststest::ListsFixture>();
        QVERIFY(_f->start());
        _pad = new KeypadWidget();
        _f->show(_pad, QSize(420, 760));
    }

    void cleanup() { _f.reset(); }

    void keysAndKeyboardMakeOneText()
    {
        key(QStringLiteral("1"));
        QTest::keyClicks(_pad->numberField(), QStringLiteral("23"));
        key(QStringLiteral("*"));
        key(QStringLiteral("0"));
        QTest::keyClicks(_pad->numberField(), QStringLiteral("9"));
        key(QStringLiteral("#"));
        QCOMPARE(_pad->numberField()->text(), QStringLiteral("123*09#"));
        QCOMPARE(_pad->keyButton(QStringLiteral("2"))->numberSubTitle()->text(), QStringLiteral("ABC"));
    }

    void deleteByTapAndLongPress()
    {
        kittest::tap(_pad->deleteButton()->circle()); // empty: nothing happens
        QCOMPARE(_pad->numberField()->text(), QString());
        _pad->numberField()->setText(QStringLiteral("5551"));
        kittest::tap(_pad->deleteButton()->circle());
        QCOMPARE(_pad->numberField()->text(), QStringLiteral("555"));
        // Press and release are sent apart, since a tap would let go at once. qWait keeps the
        // event loop running, so a timer can fire, with 100 ms to spare. The field holds "555"
        // here: an ordinary delete would leave "55", so an empty text shows that the long press
        // cleared it all.
        QWidget *circle = _pad->deleteButton()->circle();
        QTest::mousePress(circle, Qt::LeftButton, Qt::NoModifier, circle->rect().center());
        QTest::qWait(ActionButton::longPressMs + 100);
        QTest::mouseRelease(circle, Qt::LeftButton, Qt::NoModifier, circle->rect().center());
        QCOMPARE(_pad->numberField()->text(), QString());
    }

    void dialMessage_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::newRow("digits") << "5550100"
                                << "action=dial&number=5550100&hasvideo=false";
        QTest::newRow("empty") << ""
                               << "action=dial&number=&hasvideo=false";
        // A bare "&" would end the number and start a new pair called "x", so "#" travels as %23
        // and "&" as %26. In "%233" the last 3 is the typed digit.
        QTest::newRow("hash and ampersand stay inside") << "12#3&x"
                                                        << "action=dial&number=12%233%26x&hasvideo=false";
        QTest::newRow("plus and equals") << "+1=2"
                                         << "action=dial&number=%2B1%3D2&hasvideo=false";
    }

    // The number reaches the bus whole: read back, it is exactly what was typed.
    void dialMessage()
    {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        _pad->numberField()->setText(typed);
        const QString sent = dialled();
        QCOMPARE(sent, message);
        const BusMessage m = BusMessage::parse(sent);
        QCOMPARE(m.value(QStringLiteral("number")), typed);
        QCOMPARE(m.value(QStringLiteral("hasvideo")), QStringLiteral("false"));
        // The three are action, number and hasvideo; a separator left unescaped in the number
        // would add a fourth.
        QCOMPARE(m.pairs().size(), 3);
        // The text stays after a call.
        QCOMPARE(_pad->numberField()->text(), typed);
    }

    void backShowsTheDirectory()
    {
        auto *back = _pad->findChild<QAbstractButton *>(QStringLiteral("keypadBack"));
        QVERIFY(back);
        QCOMPARE(back->toolTip(), QStringLiteral("Back"));
        back->click();
        QVERIFY(waitFor([&] { return !_f->pbx->home.isEmpty(); }));
        // Comparing the whole list also proves that one click posted one message.
        QCOMPARE(_f->pbx->home, QStringList{"action=show_extensions"});
    }
};

QUORVEL_TEST_MAIN(TestListsKeypad)
#include "tst_lists_keypad.moc"
