/*
 * Builds the kit's widget helpers around bare child widgets and checks the margins, painted
 * pixels, fonts, sizes and tap counts that come out. Most helpers hand back the outer wrapper,
 * which a test holds in a unique_ptr while Qt's parent chain frees what is inside. Painted results
 * are grabbed into an image and sampled at single pixels, so the sizes set beforehand decide which
 * coordinates mean anything. Apart from the padding table and the slot that reads it, no test
 * depends on another, and the class holds no state.
 */
#include "app/zeph_kit_core/components/common_components.h"
#include "app/zeph_kit_core/components/custom_texts.h"
#include "app/zeph_kit_core/components/section_headings/section_headings.h"
#include "app/zeph_kit_core/extensions/widget_extension/decoration_extension.h"
#include "app/zeph_kit_core/extensions/widget_extension/generic_widget_extension.h"
#include "app/zeph_kit_core/helper/app_util.h"
#include "tests/kit1/kit_test_util.h"
#include "tests/support/test_main.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QLayout>
#include <QSignalSpy>

#include <functional>
#include <memory>

using Wrap = std::function<QWidget *(QWidget *)>;
// QtTest passes table cells through the meta-type system, so Wrap is declared to it before
// addColumn and QFETCH use it.
Q_DECLARE_METATYPE(Wrap)

class TestKitExtensions final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QtTest pairs this with padding() by the _data suffix and runs that slot once per row, so
    // covering another helper takes only a new row.
    void padding_data()
    {
        using namespace PaddingExtension;
        QTest::addColumn<Wrap>("wrap");
        QTest::addColumn<QMargins>("insets"); // left, top, right, bottom
        // Helpers that take an amount are bound in a lambda to fit Wrap's single argument. The
        // explicit Wrap matters, as a bare lambda's type would not match the column.
        QTest::newRow("p 16") << Wrap([](QWidget *v) { return p(v, 16); }) << QMargins(16, 16, 16, 16);
        QTest::newRow("hp 16") << Wrap([](QWidget *v) { return hp(v, 16); }) << QMargins(16, 0, 16, 0);
        QTest::newRow("bp 100") << Wrap([](QWidget *v) { return bp(v, 100); }) << QMargins(0, 0, 0, 100);
        QTest::newRow("tp 60") << Wrap([](QWidget *v) { return tp(v, 60); }) << QMargins(0, 60, 0, 0);
        // The arguments do not follow the QMargins order: the first lands on the left, the second
        // at the bottom, and sides not given stay 0.
        QTest::newRow("setPadding 8 4") << Wrap([](QWidget *v) { return setPadding(v, 8, 4); }) << QMargins(8, 0, 0, 4);
        // The last two arguments are top 5 and right 16. Equal top and bottom values would hide a
        // swap of the two, which the row above would show.
        QTest::newRow("setPadding chip") << Wrap([](QWidget *v) { return setPadding(v, 16, 5, 5, 16); })
                                         << QMargins(16, 5, 16, 5);
        QTest::newRow("p4") << Wrap(p4) << QMargins(4, 4, 4, 4);
        QTest::newRow("p8") << Wrap(p8) << QMargins(8, 8, 8, 8);
        QTest::newRow("p16") << Wrap(p16) << QMargins(16, 16, 16, 16);
        QTest::newRow("vP4") << Wrap(vP4) << QMargins(0, 4, 0, 4);
        QTest::newRow("vP8") << Wrap(vP8) << QMargins(0, 8, 0, 8);
        QTest::newRow("vP16") << Wrap(vP16) << QMargins(0, 16, 0, 16);
        QTest::newRow("vP25") << Wrap(vP25) << QMargins(0, 25, 0, 25);
        QTest::newRow("hP4") << Wrap(hP4) << QMargins(4, 0, 4, 0);
        QTest::newRow("hP8") << Wrap(hP8) << QMargins(8, 0, 8, 0);
        QTest::newRow("lP8") << Wrap(lP8) << QMargins(8, 0, 0, 0);
        QTest::newRow("lP16") << Wrap(lP16) << QMargins(16, 0, 0, 0);
        QTest::newRow("rP4") << Wrap(rP4) << QMargins(0, 0, 4, 0);
        QTest::newRow("rP8") << Wrap(rP8) << QMargins(0, 0, 8, 0);
        QTest::newRow("rP16") << Wrap(rP16) << QMargins(0, 0, 16, 0);
        QTest::newRow("rP25") << Wrap(rP25) << QMargins(0, 0, 25, 0);
        QTest::newRow("tP25") << Wrap(tP25) << QMargins(0, 25, 0, 0);
        QTest::newRow("bP4") << Wrap(bP4) << QMargins(0, 0, 0, 4);
        QTest::newRow("bP8") << Wrap(bP8) << QMargins(0, 0, 0, 8);
        QTest::newRow("bP16") << Wrap(bP16) << QMargins(0, 0, 0, 16);
    }
    void padding()
    {
        QFETCH(Wrap, wrap);
        QFETCH(QMargins, insets);
        auto *view = new QWidget;
        // A fixed size makes the expected place exact: with insets 16, 5, 16, 5 the box asks for
        // 82 by 40 and the view sits at (16, 5).
        view->setFixedSize(50, 30);
        std::unique_ptr<QWidget> box(wrap(view));
        // Being a child also settles ownership: deleting box deletes view, so view needs no owner
        // of its own.
        QCOMPARE(view->parentWidget(), box.get());
        box->resize(box->sizeHint());
        // Showing the box makes its layout run; before that the view's geometry would not be
        // settled.
        box->show();
        QCOMPARE(box->layout()->contentsMargins(), insets);
        QCOMPARE(view->geometry(), QRect(insets.left(), insets.top(), 50, 30));
    }

    void borderFrame()
    {
        auto *view = new QWidget;
        // A filled view would paint into the square corners, so the clear corner pixel below shows
        // that the clip holds.
        view->setAutoFillBackground(true);
        std::unique_ptr<ZKDecoratedBox> box(DecorationExtension::border(view, 20, 0.5));
        QCOMPARE(box->borderColor(), ZKPalette::grey);
        QCOMPARE(box->borderWidth(), 0.5);
        QCOMPARE(box->radius(), 20.0);
        // The inner clip is 1 less than the outer radius at both widths tried: 20 gives 19 with a
        // 0.5 border, 5 gives 4 with a border of 1.
        QCOMPARE(box->clip()->radius(), 19.0);
        box->resize(100, 60);
        const QImage image = kittest::grab(box.get(), QStringLiteral("border"));
        // The grey line runs along the middle of the top edge; corners stay clear.
        QVERIFY(image.pixelColor(50, 0).alpha() > 0);
        QVERIFY(std::abs(image.pixelColor(50, 0).red() - ZKPalette::grey.red()) <= 2);
        QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
        std::unique_ptr<ZKDecoratedBox> accent(DecorationExtension::border(new QWidget, 5, 1, ZKPalette::accent));
        QCOMPARE(accent->borderColor(), ZKPalette::accent);
        QCOMPARE(accent->clip()->radius(), 4.0);
    }

    void shadowFrame()
    {
        std::unique_ptr<ZKDecoratedBox> box(DecorationExtension::shadow(new QWidget));
        QCOMPARE(box->clip()->radius(), 10.0);
        // The cast gives null for a missing effect as well as for one of another kind, so the
        // check must come before the reads.
        auto *effect = qobject_cast<QGraphicsDropShadowEffect *>(box->graphicsEffect());
        QVERIFY(effect);
        QCOMPARE(effect->offset(), QPointF(2, 2));
        QCOMPARE(effect->blurRadius(), 4.0);
        QCOMPARE(effect->color(), QColor(0, 0, 0, 64));
    }

    void clipCorners()
    {
        auto *fill = new QWidget;
        // A plain child widget paints its palette's Window colour only with this set; without it
        // there would be no blue to sample.
        fill->setAutoFillBackground(true);
        QPalette pal = fill->palette();
        pal.setColor(QPalette::Window, Qt::blue);
        fill->setPalette(pal);
        std::unique_ptr<ZKClipRect> top(ClipRectExtension::topRounded(fill, 20));
        top->resize(100, 100);
        const QImage image = kittest::grab(top.get(), QStringLiteral("top-rounded"));
        // With radius 20 the corner's arc is centred on (20, 20), and pixel (1, 1) lies about 26
        // away, outside it. The bottom corners stay square.
        QCOMPARE(image.pixelColor(1, 1).alpha(), 0);
        QCOMPARE(image.pixelColor(98, 1).alpha(), 0);
        QCOMPARE(image.pixelColor(1, 98), QColor(Qt::blue));
        QCOMPARE(image.pixelColor(98, 98), QColor(Qt::blue));
        QCOMPARE(image.pixelColor(50, 50), QColor(Qt::blue));
    }

    void tapTarget()
    {
        // Declared ahead of the target because the callback keeps a reference to it.
        int taps = 0;
        std::unique_ptr<ZKTapTarget> target(
            GestureExtension::tapGesture(new QLabel(QStringLiteral("tap me")), [&taps] { ++taps; }));
        target->resize(80, 30);
        QSignalSpy spy(target.get(), &ZKTapTarget::tapped);
        kittest::tap(target.get());
        // A tap sent to the label must count as well, once, so the two taps give 2 callbacks and 2
        // signals.
        kittest::tap(target->child());
        QCOMPARE(taps, 2);
        QCOMPARE(spy.count(), 2);
        // A press that ends outside is no tap; a right click is none either.
        QTest::mousePress(target.get(), Qt::LeftButton, {}, QPoint(5, 5));
        // The target is 80 wide, so a release at x = 200 falls outside it.
        QTest::mouseRelease(target.get(), Qt::LeftButton, {}, QPoint(200, 5));
        QTest::mouseClick(target.get(), Qt::RightButton);
        QCOMPARE(taps, 2);
    }

    void chip()
    {
        std::unique_ptr<QWidget> chip(AppChip::makeChip2(new BodyLargeText(QStringLiteral("CONFIRMED")), Qt::green));
        auto *clip = qobject_cast<ZKClipRect *>(chip.get());
        QVERIFY(clip);
        QCOMPARE(clip->radius(), 10.0);
        QCOMPARE(clip->fill(), QColor(Qt::green));
        // Maximum lets a layout shrink the chip but not stretch it past its size hint.
        QCOMPARE(chip->sizePolicy().horizontalPolicy(), QSizePolicy::Maximum);
        BodyLargeText probe(QStringLiteral("CONFIRMED"));
        // Measuring the same text in a probe keeps the test free of the font in use. The chip adds
        // 16 on each side, 32 in all, and 5 above and below, 10 in all.
        QCOMPARE(chip->sizeHint().width(), probe.sizeHint().width() + 32);
        QCOMPARE(chip->sizeHint().height(), probe.sizeHint().height() + 10);
    }

    void overlay()
    {
        // A bare view paints nothing, so the alpha found below comes from the veil alone.
        auto *view = new QWidget;
        std::unique_ptr<QWidget> stack(PinchZoomImageExtension::overlay(view, 100, 50));
        stack->resize(200, 300);
        const QImage image = kittest::grab(stack.get(), QStringLiteral("overlay"));
        // The veil stands at the bottom centre, clear at its top, black at its foot.
        QCOMPARE(image.pixelColor(100, 150).alpha(), 0);
        // x = 10 at the foot is clear, which shows that the veil does not span the full 200.
        QCOMPARE(image.pixelColor(10, 299).alpha(), 0);
        QVERIFY(image.pixelColor(100, 201).alpha() < 10);
        QVERIFY(image.pixelColor(100, 299).alpha() > 245);
        QCOMPARE(image.pixelColor(100, 299).red(), 0);
        QCOMPARE(view->geometry(), stack->rect());
    }

    void chargeRowAndDivider()
    {
        std::unique_ptr<QWidget> row(common_components::chargeRow(QStringLiteral("Taxes & charges")));
        const QList<QLabel *> labels = row->findChildren<QLabel *>();
        QCOMPARE(labels.size(), 2);
        QCOMPARE(labels.at(0)->text(), QStringLiteral("Taxes & charges"));
        // QLabel's default format guesses at rich text; plain text shows a title with markup in it
        // as written.
        QCOMPARE(labels.at(0)->textFormat(), Qt::PlainText);
        QCOMPARE(labels.at(0)->font().weight(), QFont::Bold);
        // Only a title was passed, so the row supplies this amount itself.
        QCOMPARE(row->findChild<QLabel *>(QStringLiteral("amount"))->text(), QStringLiteral("$10"));
        QCOMPARE(row->findChild<QLabel *>(QStringLiteral("amount"))->font().weight(), QFont::DemiBold);

        std::unique_ptr<ZKDivider> thin(common_components::divider(0.2));
        QCOMPARE(thin->color(), ZKPalette::slate);
        // Widget heights are whole pixels, so a 0.2 bar still takes a widget 1 high and keeps its
        // real thickness in barHeight().
        QCOMPARE(thin->height(), 1);
        QCOMPARE(thin->barHeight(), 0.2);
        std::unique_ptr<ZKDivider> white(common_components::divider(1, Qt::white));
        white->resize(50, 1);
        QCOMPARE(kittest::grab(white.get(), QStringLiteral("divider")).pixelColor(25, 0), QColor(Qt::white));
    }

    void headings()
    {
        int seeAll = 0;
        std::unique_ptr<QWidget> h2(section_headings::headingType2([&seeAll] { ++seeAll; }, QStringLiteral("Near")));
        // Adding 10 here and 1 above tells the callbacks apart: 11 means one call of each, while
        // two calls of the same one would give 2 or 20.
        std::unique_ptr<QWidget> h6(section_headings::headingType6([&seeAll] { seeAll += 10; }, QStringLiteral("Top")));
        QCOMPARE(h2->findChildren<QLabel *>().first()->font().pixelSize(), 25);
        QCOMPARE(h6->findChildren<QLabel *>().first()->font().pixelSize(), 20);
        QLabel *link = h2->findChild<QLabel *>(QStringLiteral("seeAll"));
        QCOMPARE(link->text(), QStringLiteral("See All"));
        h2->resize(300, 40);
        h6->resize(300, 40);
        // The tap goes to the label's parent, the widget around the text.
        kittest::tap(qobject_cast<QWidget *>(link->parent()));
        kittest::tap(qobject_cast<QWidget *>(h6->findChild<QLabel *>(QStringLiteral("seeAll"))->parent()));
        QCOMPARE(seeAll, 11);
    }

    void screenSize()
    {
        QWidget window;
        window.resize(390, 844);
        // The child is never resized, so 390 and 844 can only come from the window it sits in.
        auto *child = new QWidget(&window);
        QCOMPARE(AppUtil::width(child), 390);
        QCOMPARE(AppUtil::height(child), 844);
        QCOMPARE(AppUtil::width(nullptr), 0);
    }
};

// A Q_OBJECT class defined in a .cpp needs its moc output included after it, as done below.
QUORVEL_TEST_MAIN(TestKitExtensions)
#include "tst_kit_extensions.moc"
