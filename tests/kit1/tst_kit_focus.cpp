// The kit's keyboard habits: the one focus look and its contrast, keys on
// tap targets, a Tab chain of controls only, and the focus kept inside a
// sheet while it is on top and given back when it closes.
#include "app/zeph_kit_core/components/buttons/zk_buttons.h"
#include "app/zeph_kit_core/extensions/string_extension.h"
#include "app/zeph_kit_core/extensions/widget_extension/gesture_extension.h"
#include "app/zeph_kit_core/helper/focus_look.h"
#include "app/zeph_kit_core/helper/navigation_service.h"
#include "app/zeph_kit_core/theme/kit_fonts.h"
#include "app/zeph_kit_core/theme/kit_theme.h"
#include "tests/kit1/kit_test_util.h"
#include "tests/support/test_main.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

void focusByTab(QWidget *w)
{
    w->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
}

void activate(QWidget *w)
{
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
}

} // namespace

class TestKitFocus final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { ZKFocusLook::install(); }

    // Each kind of control shows the same ring once the keyboard brought the
    // focus there, painted over what it had, at 3:1 or more; a click leaves
    // no ring.
    void focusLookPainted_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("kit button on the accent") << "button";
        QTest::newRow("text field") << "field";
        QTest::newRow("tile (tap target)") << "tile";
        QTest::newRow("push button") << "push";
        QTest::newRow("glyph tool button (a row's more, a password's eye)") << "glyph";
    }

    void focusLookPainted()
    {
        QFETCH(QString, kind);
        kittest::Page page;
        QWidget *control = nullptr;
        if (kind == "button") {
            auto *b = new ZKButton(ZKButtonStyle::style1, QStringLiteral("Login"), [] {});
            page.add(b);
            control = b->button();
        } else if (kind == "field") {
            control = new QLineEdit();
            page.add(control);
        } else if (kind == "tile") {
            auto *tile = new ZKTapTarget(new QLabel(QStringLiteral("1001")), [] {});
            tile->setFixedSize(120, 80);
            page.add(tile);
            control = tile;
        } else if (kind == "glyph") {
            auto *more = new QToolButton();
            more->setAutoRaise(true);
            more->setFont(ZKFonts::icon(ZKFonts::IconStyle::filled, 24));
            const char32_t glyph = 0xe5d4;
            more->setText(QString::fromUcs4(&glyph, 1));
            more->setToolTip(QStringLiteral("More"));
            page.add(more, Qt::AlignLeft);
            control = more;
        } else {
            control = new QPushButton(QStringLiteral("OK"));
            page.add(control);
        }
        auto *other = new QLineEdit();
        page.add(other);
        page.show();
        activate(page.widget());
        other->setFocus(Qt::MouseFocusReason);
        QCoreApplication::processEvents();
        const QImage before = page.grab(QStringLiteral("focus_look_") + kind + QStringLiteral("_before"));
        focusByTab(control);
        QCOMPARE(ZKFocusLook::ringedWidget(), control);
        const QImage after = page.grab(QStringLiteral("focus_look_") + kind + QStringLiteral("_after"));
        const QRect area = QRect(control->mapTo(page.widget(), QPoint(0, 0)), control->size());
        QVERIFY2(kittest::countDiffering(before, after, area, 16) > 40, "no ring painted on the control");
        QVERIFY2(kittest::strongestContrastChange(before, after, area) >= 3.0, "the ring stands out less than 3:1");

        control->clearFocus();
        control->setFocus(Qt::MouseFocusReason);
        QCoreApplication::processEvents();
        QCOMPARE(ZKFocusLook::ringedWidget(), nullptr);
    }

    // Enter, Return and Space tap a focused tap target; a disabled kit
    // button is no stop of the chain.
    void tapTargetKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("taps");
        QTest::newRow("Return") << int(Qt::Key_Return) << 1;
        QTest::newRow("Enter") << int(Qt::Key_Enter) << 1;
        QTest::newRow("Space") << int(Qt::Key_Space) << 1;
        QTest::newRow("a letter") << int(Qt::Key_A) << 0;
    }

    void tapTargetKeys()
    {
        QFETCH(int, key);
        QFETCH(int, taps);
        kittest::Page page;
        int tapped = 0;
        auto *button = new ZKButton(ZKButtonStyle::style1, QStringLiteral("Continue"), [&tapped] { ++tapped; });
        auto *disabled =
            new ZKButton(ZKButtonStyle::style1, QStringLiteral("Pay"), [&tapped] { ++tapped; }, {.isDisabled = true});
        page.add(button);
        page.add(disabled);
        page.show();
        activate(page.widget());
        focusByTab(button->button());
        QTest::keyClick(button->button(), Qt::Key(key));
        QCOMPARE(tapped, taps);
        QCOMPARE(disabled->button()->focusPolicy(), Qt::NoFocus);
    }

    // Tab walks the controls in reading order and never stops on the
    // scroll area that holds some of them.
    void tabChainHasOnlyControls()
    {
        kittest::Page page;
        auto *name = new QLineEdit();
        name->setObjectName(QStringLiteral("name"));
        page.add(name);
        auto *area = new QScrollArea();
        area->setWidgetResizable(true);
        auto *inner = new QWidget();
        auto *column = new QVBoxLayout(inner);
        auto *first = new ZKButton(ZKButtonStyle::style1, QStringLiteral("First"), [] {});
        first->button()->setObjectName(QStringLiteral("first"));
        auto *second = new QPushButton(QStringLiteral("Second"));
        second->setObjectName(QStringLiteral("second"));
        column->addWidget(first);
        column->addWidget(second);
        area->setWidget(inner);
        page.fill(area);
        page.show();
        activate(page.widget());
        name->setFocus(Qt::TabFocusReason);
        QStringList walked{QApplication::focusWidget()->objectName()};
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            walked << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(walked, (QStringList{"name", "first", "second", "name"}));
    }

    // In reading order, Tab goes by rows from the top, each from the left,
    // whatever order the controls were made in (a list filled after the
    // page's floating button, a menu made before the page).
    void readingOrderWhateverTheMaking()
    {
        QWidget scope;
        scope.resize(400, 400);
        const auto place = [&scope](const char *name, int x, int y, int height) {
            auto *b = new QPushButton(QString::fromLatin1(name), &scope);
            b->setObjectName(QString::fromLatin1(name));
            b->setGeometry(x, y, 80, height);
            return b;
        };
        place("menu", 10, 360, 30);
        place("floating", 300, 300, 40);
        place("row", 10, 100, 40);
        place("beside", 300, 112, 20); // a little lower, the same row
        place("title", 10, 10, 30);
        scope.show();
        activate(&scope);
        QStringList walked;
        for (int i = 0; i < 6; ++i) {
            QVERIFY(ZKFocus::cycleInReadingOrder(&scope, true));
            walked << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(walked, (QStringList{"title", "row", "beside", "floating", "menu", "title"}));
        QVERIFY(ZKFocus::cycleInReadingOrder(&scope, false));
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("menu"));
    }

    // A window's only control, focused as the window came, shows the ring
    // at the first Tab, though the focus stays where it was.
    void tabOnTheOnlyControlShowsTheRing()
    {
        kittest::Page page;
        auto *login = new ZKButton(ZKButtonStyle::style1, QStringLiteral("Login"), [] {});
        page.add(login);
        page.show();
        activate(page.widget());
        login->button()->setFocus(Qt::ActiveWindowFocusReason);
        QCoreApplication::processEvents();
        QCOMPARE(ZKFocusLook::ringedWidget(), nullptr);
        QTest::keyClick(login->button(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), login->button());
        QTRY_COMPARE(ZKFocusLook::ringedWidget(), login->button());
    }

    // A pushed page's first field takes the focus; a sheet keeps Tab to its
    // own controls, Escape closes it, and the focus goes back where it was.
    // A sheet used by keys gives the focus back with its look.
    void routesHoldTheFocus()
    {
        auto *home = new QWidget();
        auto *homeField = new QLineEdit(home);
        ZKNavigator navigator(home);
        navigator.resize(kittest::Page::size);
        navigator.show();
        activate(&navigator);
        homeField->setFocus(Qt::MouseFocusReason);

        auto *page = new QWidget();
        auto *pageColumn = new QVBoxLayout(page);
        pageColumn->addWidget(new QPushButton(QStringLiteral("Back")));
        auto *pageField = new QLineEdit();
        pageColumn->addWidget(pageField);
        navigator.push(page);
        QCOMPARE(QApplication::focusWidget(), pageField);
        QTest::keyClick(pageField, Qt::Key_Escape);
        QTRY_COMPARE(navigator.depth(), 1);
        QCOMPARE(QApplication::focusWidget(), homeField);

        auto *sheet = new QWidget();
        auto *sheetColumn = new QVBoxLayout(sheet);
        auto *save = new QPushButton(QStringLiteral("Save"));
        sheetColumn->addWidget(new QLineEdit());
        sheetColumn->addWidget(save);
        navigator.pushBottomSheet(sheet, 0.5);
        for (int i = 0; i < 5; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QVERIFY2(sheet->isAncestorOf(QApplication::focusWidget()), "Tab left the sheet");
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_COMPARE(navigator.depth(), 1);
        QCOMPARE(QApplication::focusWidget(), homeField);
        QTRY_COMPARE(ZKFocusLook::ringedWidget(), homeField);
    }

    // An "&" in a button's or menu item's text is shown, not taken as the
    // mark of a shortcut letter.
    void ampersandShownAsIs()
    {
        const QString text = QStringLiteral("Download & Install");
        QPushButton marked(text);
        QVERIFY(!marked.shortcut().isEmpty());
        QPushButton shown(ZKStringExtension::withoutMnemonic(text));
        QVERIFY(shown.shortcut().isEmpty());
        QCOMPARE(shown.text(), QStringLiteral("Download && Install"));
    }
};

QUORVEL_TEST_MAIN(TestKitFocus)
#include "tst_kit_focus.moc"
