// The kit's busy cover: a control that waits takes no second press at once,
// shows the dot loader painted over it once the wait outlasts its delay, and
// comes back as it was (focus included) when the wait ends.
#include "app/zeph_kit_core/components/loader/busy_cover.h"
#include "app/zeph_kit_core/components/loader/loader1.h"
#include "tests/kit1/kit_test_util.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_main.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <optional>

using namespace std::chrono_literals;

class TestKitBusy final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Blocked: clicks, Space and click() do nothing while covered; the loader
    // shows only after the delay and is painted over the button; the end of
    // the wait gives the button and the focus back.
    void blockedCover()
    {
        kittest::Page page;
        int pressed = 0;
        auto *field = new QLineEdit();
        auto *button = new QPushButton(QStringLiteral("Continue"));
        QObject::connect(button, &QPushButton::clicked, [&pressed] { ++pressed; });
        page.add(field);
        page.add(button);
        page.show();
        page.widget()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(page.widget()));
        button->setFocus(Qt::TabFocusReason);

        std::optional<ZKBusyScope> busy(std::in_place, button, ZKBusyCover::Input::blocked, 200ms);
        ZKBusyCover *cover = ZKBusyCover::of(button);
        QVERIFY(cover);
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::keyClick(page.widget(), Qt::Key_Space);
        button->click();
        QCOMPARE(pressed, 0);
        QVERIFY(!cover->isVisible());
        QTRY_VERIFY2(cover->isVisible(), "the cover shows once the wait outlasts its delay");
        QVERIFY(cover->loader()->isRunning());
        QCOMPARE(cover->geometry(), button->rect());
        QVERIFY2(kittest::countPaintedBy(page.widget(), cover, QStringLiteral("busy_cover_button")) > 200,
                 "no veil and dots painted over the button");
        // The dots themselves: dark pixels in the cover's middle.
        const QImage shot = page.grab(QStringLiteral("busy_cover_dots"));
        const QRect dots(cover->loader()->mapTo(page.widget(), QPoint(0, 0)), cover->loader()->size());
        QVERIFY(kittest::countNear(shot, Qt::black, 40, dots) > 20);

        busy.reset();
        QVERIFY(!ZKBusyCover::of(button));
        QVERIFY(button->isEnabled());
        QCOMPARE(QApplication::focusWidget(), button);
        button->click();
        QCOMPARE(pressed, 1);
    }

    // Kept: the page's rules keep the control working; the cover shows all
    // the same and lets the click through.
    void keptCover()
    {
        kittest::Page page;
        int pressed = 0;
        auto *button = new QPushButton(QStringLiteral("Continue"));
        QObject::connect(button, &QPushButton::clicked, [&pressed] { ++pressed; });
        page.add(button);
        page.show();
        ZKBusyScope busy(button, ZKBusyCover::Input::kept, 0ms);
        QTRY_VERIFY(ZKBusyCover::of(button)->isVisible());
        QVERIFY(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(pressed, 1);
    }

    // Overlapping waits: the button comes back with the last; a button its
    // page disabled stays disabled; a cover outlived by its scope, or a
    // target gone first, is no fault.
    void overlapsAndEnds()
    {
        QPushButton button(QStringLiteral("Pay"));
        {
            ZKBusyScope first(&button);
            {
                ZKBusyScope second(&button);
                QVERIFY(!button.isEnabled());
            }
            QVERIFY(!button.isEnabled());
        }
        QVERIFY(button.isEnabled());

        button.setEnabled(false);
        {
            ZKBusyScope busy(&button);
        }
        QVERIFY(!button.isEnabled());

        auto target = std::make_unique<QPushButton>(QStringLiteral("Upload"));
        ZKBusyScope orphan(target.get());
        target.reset();
        orphan.release();
        orphan.release();
    }
};

QUORVEL_TEST_MAIN(TestKitBusy)
#include "tst_kit_busy.moc"
