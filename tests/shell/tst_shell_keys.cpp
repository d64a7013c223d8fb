// The keyboard across the shell's own views: the app's modal dialog (Enter,
// Escape, Tab kept inside, focus given back), the dial pad's keys, the
// welcome page's "Login", a round button's Enter, and the words on every
// icon-only control.
#include "app/globals/bus_actions.h"
#include "app/globals/bus_message.h"
#include "app/globals/globals.h"
#include "app/ui/alertDialog.h"
#include "app/widgets/action_button.h"
#include "app/widgets/myPhone/keypadWidget.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/components/app_theme_button.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/login/ask_for_login.h"
#include "app/zeph_kit_core/extensions/widget_extension/gesture_extension.h"
#include "app/zeph_kit_core/helper/focus_look.h"
#include "tests/shell/shellTestSupport.h"
#include "tests/support/test_main.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

void showActive(QWidget *w)
{
    w->resize(1280, 720);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
}

} // namespace

class TestShellKeys final : public QObject {
    Q_OBJECT

    QStringList _home;
    QStringList _main;
    BroadcastStream::Subscription _homeSubscription;
    BroadcastStream::Subscription _mainSubscription;

private Q_SLOTS:
    void initTestCase()
    {
        // The welcome page's picture: a loopback port where nothing answers.
        qputenv("QUORVEL_UPLOADS_URL", "https://127.0.0.1:1");
        ZKFocusLook::install();
    }

    void init()
    {
        Globals::resetForTests();
        _home.clear();
        _main.clear();
        _homeSubscription = Globals::app().homeStreamController.listen([this](const QString &m) { _home << m; });
        _mainSubscription = Globals::app().mainStreamController.listen([this](const QString &m) { _main << m; });
    }

    void cleanup()
    {
        _homeSubscription = {};
        _mainSubscription = {};
    }

    // The dialog: Enter runs the default action, Escape closes it as the veil
    // does, Tab stays among its buttons, and the focus returns to the field.
    void dialogKeys_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("marked");
        QTest::addColumn<QString>("ran");
        QTest::addColumn<bool>("closed");
        QTest::newRow("Enter, default marked") << "enter" << true << "OK" << true;
        QTest::newRow("Enter, none marked: first button has the focus") << "enter" << false << "OK" << true;
        QTest::newRow("Escape") << "escape" << true << "" << true;
        QTest::newRow("Tab then Enter: the next button") << "tab enter" << true << "Cancel" << true;
        QTest::newRow("Tab round twice then Enter") << "tab tab enter" << true << "OK" << true;
        QTest::newRow("a letter does nothing") << "x" << true << "" << false;
    }

    void dialogKeys()
    {
        QFETCH(QString, key);
        QFETCH(bool, marked);
        QFETCH(QString, ran);
        QFETCH(bool, closed);
        QWidget page;
        auto *field = new QLineEdit(&page);
        showActive(&page);
        field->setFocus(Qt::MouseFocusReason);
        QString tapped;
        std::vector<AlertDialog::Action> actions;
        actions.push_back({QStringLiteral("OK"),
                           [&tapped](AlertDialog *d) {
                               tapped = QStringLiteral("OK");
                               d->dismiss();
                           },
                           marked});
        actions.push_back({QStringLiteral("Cancel"), [&tapped](AlertDialog *d) {
                               tapped = QStringLiteral("Cancel");
                               d->dismiss();
                           }});
        QPointer<AlertDialog> dialog =
            AlertDialog::open(&page, QStringLiteral("Logout"), QStringLiteral("Confirm logout?"), std::move(actions));
        QVERIFY(dialog);
        QVERIFY(dialog->isAncestorOf(QApplication::focusWidget()));
        for (const QString &k : key.split(' ')) {
            QWidget *to = QApplication::focusWidget();
            if (k == "enter")
                QTest::keyClick(to, Qt::Key_Return);
            else if (k == "escape")
                QTest::keyClick(to, Qt::Key_Escape);
            else if (k == "tab")
                QTest::keyClick(to, Qt::Key_Tab);
            else
                QTest::keyClicks(to, k);
            if (dialog && !dialog->isClosed())
                QVERIFY2(dialog->isAncestorOf(QApplication::focusWidget()), "the focus left the dialog");
        }
        QCOMPARE(tapped, ran);
        QCOMPARE(!dialog || dialog->isClosed(), closed);
        if (closed)
            QCOMPARE(QApplication::focusWidget(), field);
        else
            dialog->dismiss();
        // Used by Tab, the dialog gives the focus back with its look.
        if (closed && key.startsWith(QLatin1String("tab")))
            QTRY_COMPARE(ZKFocusLook::ringedWidget(), field);
    }

    // The dial pad, whatever of it has the focus, takes digits, "*", "#",
    // Backspace, Enter (which dials the number as it stands) and Escape
    // (back to the directory, as the corner's arrow).
    void dialPadKeys_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("number");
        QTest::newRow("field focused at once") << ""
                                               << "1001*#"
                                               << "1001*#";
        QTest::newRow("on a key of the pad") << "5"
                                             << "12#"
                                             << "12#";
        QTest::newRow("on the call button") << "call"
                                            << "40"
                                            << "40";
    }

    void dialPadKeys()
    {
        QFETCH(QString, focus);
        QFETCH(QString, typed);
        QFETCH(QString, number);
        KeypadWidget pad;
        showActive(&pad);
        QCOMPARE(QApplication::focusWidget(), pad.numberField());
        if (focus == "call")
            pad.callButton()->circle()->setFocus(Qt::TabFocusReason);
        else if (!focus.isEmpty())
            pad.keyButton(focus)->circle()->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(QApplication::focusWidget(), typed + QStringLiteral("9"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
        QCOMPARE(pad.numberField()->text(), number);
        // Enter dials once, from the field, a key of the pad or the call button.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
        const QString dial = busMessage(BusAction::dial, {{BusKey::number, number}, {BusKey::hasvideo, "false"}});
        QTRY_COMPARE(_home, QStringList{dial});
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_COMPARE(_home, (QStringList{dial, busMessage(BusAction::show_extensions)}));
        QCOMPARE(shelltest::iconControlsWithoutWords(&pad), QStringList{});
    }

    // A round button takes Enter as it takes Space and a click.
    void roundButtonKeys()
    {
        int pressed = 0;
        ActionButton button({.icon = MaterialGlyph{0xe5c4}, .onPressed = [&pressed] { ++pressed; }});
        showActive(&button);
        button.circle()->clearFocus();
        button.circle()->setFocus(Qt::TabFocusReason);
        QCOMPARE(ZKFocusLook::ringedWidget(), button.circle());
        QTest::keyClick(button.circle(), Qt::Key_Return);
        QTest::keyClick(button.circle(), Qt::Key_Space);
        QTest::keyClick(button.circle(), Qt::Key_Enter);
        QCOMPARE(pressed, 3);
    }

    // The welcome page opens with "Login" focused: Enter (or Space) asks for
    // the sign-in page.
    void welcomeLoginByKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("Space") << int(Qt::Key_Space);
    }

    void welcomeLoginByKeys()
    {
        QFETCH(int, key);
        AskForLoginHotelBookingTemplate1 page;
        showActive(&page);
        QWidget *focused = QApplication::focusWidget();
        QVERIFY(focused && page.loginButton()->isAncestorOf(focused));
        QTest::keyClick(focused, Qt::Key(key));
        QTRY_COMPARE(_main, QStringList{busMessage(BusAction::show_login)});
    }
};

QUORVEL_TEST_MAIN(TestShellKeys)
#include "tst_shell_keys.moc"
