#include "app/zeph_kit_core/components/form_fields/form_field_wrapper.h"
#include "app/zeph_kit_core/components/form_fields/input_field.h"
#include "app/zeph_kit_core/components/form_fields/kit_text_edit.h"
#include "app/zeph_kit_core/theme/kit_theme.h"
#include "tests/support/test_main.h"

#include <QLineEdit>
#include <QTextDocument>
#include <QVBoxLayout>

#include <memory>

Q_DECLARE_METATYPE(FormFieldStyle)

class TestKitFormFields final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void looks_data()
    {
        QTest::addColumn<FormFieldStyle>("style");
        QTest::addColumn<QColor>("fill");
        QTest::addColumn<bool>("border");
        QTest::addColumn<double>("radius");
        using S = FormFieldStyle;
        const QColor none = Qt::transparent;
        QTest::newRow("style1") << S::style1 << none << true << 15.0;
        QTest::newRow("style2") << S::style2 << none << false << 0.0;
        QTest::newRow("style3") << S::style3 << ZKPalette::lightFill << false << 0.0;
        QTest::newRow("style4") << S::style4 << ZKPalette::lightFill << false << 15.0;
        QTest::newRow("style5") << S::style5 << ZKPalette::lightFill << true << 15.0;
        QTest::newRow("style6") << S::style6 << ZKPalette::lightFill << true << 100.0;
        QTest::newRow("style7") << S::style7 << none << true << 0.0;
        QTest::newRow("style8") << S::style8 << ZKPalette::lightFill << true << 0.0;
        QTest::newRow("style9") << S::style9 << ZKPalette::white << true << 0.0;
        QTest::newRow("style10") << S::style10 << ZKPalette::white << true << 15.0;
    }
    void looks()
    {
        QFETCH(FormFieldStyle, style);
        QFETCH(QColor, fill);
        QFETCH(bool, border);
        QFETCH(double, radius);
        const FormFieldWrapper::Look look = FormFieldWrapper::lookOf(style);
        QCOMPARE(look.fill.value_or(Qt::transparent), fill);
        QCOMPARE(look.border, border);
        QCOMPARE(look.radius, radius);
        QVERIFY(toString(style).startsWith(QStringLiteral("FormFieldStyle.style")));
    }

    void textForm()
    {
        QCOMPARE(toString(FormFieldStyle::noStyle), QStringLiteral("FormFieldStyle.noStyle"));
        QCOMPARE(toString(FormFieldStyle::style10), QStringLiteral("FormFieldStyle.style10"));
    }

    void titles_data()
    {
        QTest::addColumn<FormFieldStyle>("style");
        QTest::addColumn<bool>("withTitle");
        QTest::addColumn<bool>("titleShown");
        QTest::addColumn<int>("frameTop");
        QTest::newRow("no title, no gap") << FormFieldStyle::style5 << false << false << 0;
        QTest::newRow("noStyle hides a given title") << FormFieldStyle::noStyle << true << false << -1;
        QTest::newRow("title above") << FormFieldStyle::style5 << true << true << -2;
        QTest::newRow("tab directly on the frame") << FormFieldStyle::style8 << true << true << -3;
        QTest::newRow("style9 frame 10 down") << FormFieldStyle::style9 << true << true << 10;
        QTest::newRow("style10 frame 10 down, no title") << FormFieldStyle::style10 << false << false << 10;
    }
    void titles()
    {
        QFETCH(FormFieldStyle, style);
        QFETCH(bool, withTitle);
        QFETCH(bool, titleShown);
        QFETCH(int, frameTop);
        auto *child = new QLineEdit;
        child->setFixedHeight(30);
        FormFieldWrapper wrapper(child, withTitle ? std::optional<QString>(QStringLiteral("Name")) : std::nullopt,
                                 false, style);
        wrapper.resize(300, wrapper.sizeHint().height());
        wrapper.show();
        QCOMPARE(wrapper.titleView() != nullptr, titleShown);
        if (style == FormFieldStyle::noStyle) {
            QVERIFY(!wrapper.frame());
            QCOMPARE(child->parentWidget(), &wrapper);
            return;
        }
        QWidget *frame = wrapper.frame();
        QVERIFY(frame);
        if (frameTop >= 0)
            QCOMPARE(frame->y(), frameTop);
        if (frameTop == -2) // title, 8 of space, frame
            QCOMPARE(frame->y(), wrapper.titleView()->geometry().bottom() + 1 + 8);
        if (frameTop == -3) // the tab touches the frame
            QCOMPARE(frame->y(), wrapper.titleView()->geometry().bottom() + 1);
        if (style == FormFieldStyle::style9 || style == FormFieldStyle::style10) {
            QVERIFY(wrapper.height() >= 80);
            QCOMPARE(frame->geometry().bottom(), wrapper.height() - 1);
            if (titleShown) {
                QCOMPARE(wrapper.titleView()->y(), 0);
                QCOMPARE(wrapper.titleView()->x(), 8);
            }
        }
        // The content sits 8 in from the frame's left and right edges.
        QCOMPARE(child->mapTo(frame, QPoint(0, 0)).x(), 8);
        QCOMPARE(child->width(), frame->width() - 16);
    }

    void underlineOfStyle2FollowsFocus()
    {
        FormFieldWrapper wrapper(new QLineEdit, std::nullopt, false, FormFieldStyle::style2);
        QCOMPARE(wrapper.lineColor(), ZKPalette::slate);
        wrapper.setFocused(true);
        QCOMPARE(wrapper.lineColor(), ZKPalette::accent);
        wrapper.setFocused(false);
        QCOMPARE(wrapper.lineColor(), ZKPalette::slate);
    }

    void fieldTracksFocusAndWritesTheCallersDocument()
    {
        QWidget page;
        auto *column = new QVBoxLayout(&page);
        QTextDocument text;
        auto *field = new ZKFormTextField(&text, QStringLiteral("Name"), QStringLiteral("Title"));
        auto *other = new QLineEdit;
        column->addWidget(field);
        column->addWidget(other);
        page.show();
        page.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&page));
        other->setFocus();
        QTRY_VERIFY(!field->focused());
        QVERIFY(field->wrapper()->style() == FormFieldStyle::style5);
        field->editor()->setFocus();
        QTRY_VERIFY(field->focused());
        QVERIFY(field->wrapper()->focused());
        QTest::keyClicks(field->editor(), QStringLiteral("Ada"));
        QCOMPARE(text.toPlainText(), QStringLiteral("Ada"));
        other->setFocus();
        QTRY_VERIFY(!field->focused());
    }

    void lineLimits()
    {
        QTextDocument unlimited;
        ZKFormTextField free(&unlimited, QStringLiteral("Review"));
        free.resize(300, 100);
        free.show();
        QTextDocument limited;
        ZKFormTextField review(&limited, QStringLiteral("Review"), std::nullopt, 10);
        review.resize(300, 100);
        review.show();
        QStringList lines;
        for (int i = 0; i < 15; ++i)
            lines << QStringLiteral("line %1").arg(i);
        unlimited.setPlainText(lines.join(QLatin1Char('\n')));
        limited.setPlainText(lines.join(QLatin1Char('\n')));
        QTRY_COMPARE(free.editor()->shownLines(), 15);
        QTRY_COMPARE(review.editor()->shownLines(), 10);
        QVERIFY(review.editor()->height() < free.editor()->height());
        limited.setPlainText(QStringLiteral("one\ntwo"));
        QTRY_COMPARE(review.editor()->shownLines(), 2);
    }
};

QUORVEL_TEST_MAIN(TestKitFormFields)
#include "tst_kit_form_fields.moc"
