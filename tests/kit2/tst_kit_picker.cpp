#include "app/zeph_kit_core/components/country_picker/country_picker.h"
#include "app/zeph_kit_core/components/form_fields/form_field_wrapper.h"
#include "app/zeph_kit_core/components/form_fields/kit_text_edit.h"
#include "app/zeph_kit_core/components/form_fields/rounded_input_mobile_number_field.h"
#include "app/zeph_kit_core/components/search_bar/zk_search_bar_type1.h"
#include "app/zeph_kit_core/components/search_bar/zk_search_bar_type4.h"
#include "app/zeph_kit_core/extensions/widget_extension/gesture_extension.h"
#include "app/zeph_kit_core/helper/navigation_service.h"
#include "tests/support/test_main.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QTextDocument>
#include <QVBoxLayout>

#include <memory>

namespace {

// A navigator with one home page, bound to the service, as the app root has.
struct App {
    QWidget *home = new QWidget;
    std::unique_ptr<ZKNavigator> navigator;

    App()
    {
        navigator = std::make_unique<ZKNavigator>(home);
        navigator->resize(420, 800);
        NavigationService::instance().bind(navigator.get());
        navigator->show();
    }
    CountryPicker *picker() const { return qobject_cast<CountryPicker *>(navigator->topRoute()); }
};

void tapRow(CountryPicker *picker, int row)
{
    picker->scrollArea()->ensureVisible(0, picker->list()->rowRect(row).center().y(), 0, 60);
    QTest::mouseClick(picker->list(), Qt::LeftButton, {}, picker->list()->rowRect(row).center());
}

} // namespace

class TestKitPicker final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void searchBarType4Reports()
    {
        QStringList changed;
        QStringList submitted;
        ZKSearchBarType4 bar([&](const QString &t) { changed << t; }, [&](const QString &t) { submitted << t; });
        bar.resize(300, 50);
        bar.show();
        QCOMPARE(bar.height(), 50);
        QCOMPARE(bar.radius(), 15.0);
        QCOMPARE(bar.field()->placeholderText(), QStringLiteral("Search"));

        // Before any edit the icon does nothing, focused or not.
        bar.field()->setFocus();
        QTest::mouseClick(bar.searchIcon(), Qt::LeftButton);
        QVERIFY(changed.isEmpty());
        // Enter on an empty field submits the empty text.
        QTest::keyClick(bar.field(), Qt::Key_Return);
        QCOMPARE(submitted, QStringList{QString()});

        QTest::keyClicks(bar.field(), QStringLiteral("ge"));
        QCOMPARE(changed, (QStringList{"g", "ge"}));
        QTest::mouseClick(bar.searchIcon(), Qt::LeftButton);
        QCOMPARE(changed.size(), 2);
        QTest::keyClicks(bar.field(), QStringLiteral("r"));
        QTest::mouseClick(bar.searchIcon(), Qt::LeftButton);
        QCOMPARE(changed, (QStringList{"g", "ge", "ger", "ger"}));
        // Emptying the field is an edit too.
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(bar.field(), Qt::Key_Backspace);
        QCOMPARE(changed.last(), QString());
        QCOMPARE(changed.size(), 7);
        QTest::mouseClick(bar.searchIcon(), Qt::LeftButton);
        QCOMPARE(changed.size(), 7);
        QTest::keyClicks(bar.field(), QStringLiteral("kos"));
        QTest::keyClick(bar.field(), Qt::Key_Return);
        QCOMPARE(submitted.last(), QStringLiteral("kos"));
    }

    void searchBarType1()
    {
        App app;
        ZKSearchBarType1 plain;
        QCOMPARE(plain.radius(), 5.0);
        QVERIFY(!plain.backButton());
        QCOMPARE(plain.field()->placeholderText(), QStringLiteral("Search"));

        auto *page = new QWidget;
        auto *column = new QVBoxLayout(page);
        auto *bar = new ZKSearchBarType1(true, 15);
        column->addWidget(bar);
        app.navigator->push(page);
        QCOMPARE(app.navigator->depth(), 2);
        QCOMPARE(bar->radius(), 15.0);
        QVERIFY(bar->backButton());
        QTest::keyClicks(bar->field(), QStringLiteral("Rome"));
        QCOMPARE(bar->field()->text(), QStringLiteral("Rome"));
        QTest::mouseClick(bar->backButton(), Qt::LeftButton);
        QCOMPARE(app.navigator->depth(), 1);
    }

    void pickerSearchesAndHandsTheCountryBeforeClosing()
    {
        App app;
        QList<Country> chosen;
        int depthWhenChosen = 0;
        showZKCountyPicker(app.home, [&](const Country &c) {
            chosen << c;
            depthWhenChosen = app.navigator->depth();
        });
        QCOMPARE(app.navigator->depth(), 2);
        CountryPicker *picker = app.picker();
        QVERIFY(picker);
        QCOMPARE(picker->shownCountries().size(), 193);
        QCOMPARE(picker->height(), qRound(800 * 0.8));

        QTest::keyClicks(picker->searchBar()->field(), QStringLiteral("44"));
        QCOMPARE(picker->shownCountries().size(), 2);
        QCOMPARE(picker->shownCountries().at(0).name, QStringLiteral("Angola"));
        // Submitting changes nothing.
        QTest::keyClick(picker->searchBar()->field(), Qt::Key_Return);
        QCOMPARE(picker->shownCountries().size(), 2);
        QCOMPARE(app.navigator->depth(), 2);

        tapRow(picker, 1);
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen.first().name, QStringLiteral("United Kingdom"));
        QCOMPARE(chosen.first().dialCode, QStringLiteral("+44"));
        QCOMPARE(depthWhenChosen, 2);
        QCOMPARE(app.navigator->depth(), 1);
    }

    void pickerListsAllRowsAndMatchesNothingQuietly()
    {
        App app;
        int calls = 0;
        showZKCountyPicker(app.home, [&](const Country &) { ++calls; });
        CountryPicker *picker = app.picker();
        QVERIFY(picker);
        // 20 + 193 rows of 50 + 192 dividers with their space + 100.
        QCOMPARE(picker->list()->height(), qCeil(20 + 193 * 50 + 192 * 32.2 + 100));
        QCOMPARE(picker->list()->rowAt(QPoint(10, 10)), -1);
        QCOMPARE(picker->list()->rowAt(QPoint(10, 45)), 0);
        QCOMPARE(picker->list()->rowAt(QPoint(10, 80)), -1);
        QTest::keyClicks(picker->searchBar()->field(), QStringLiteral("zzz"));
        QVERIFY(picker->shownCountries().isEmpty());
        QTest::mouseClick(picker->list(), Qt::LeftButton, {}, QPoint(50, 45));
        QCOMPARE(calls, 0);
        // A tap beside the sheet dismisses it without a choice.
        QWidget *route = picker;
        while (route->parentWidget() != app.navigator.get())
            route = route->parentWidget();
        QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(200, 20));
        QTRY_COMPARE(app.navigator->depth(), 1);
        QCOMPARE(calls, 0);
    }

    void mobileFieldShowsThePickedCode()
    {
        App app;
        QTextDocument number;
        auto *field = new ZKFormFieldMobileTextField(&number, QStringLiteral("Mobile"));
        auto *column = new QVBoxLayout(app.home);
        column->addWidget(field);
        column->addStretch(1);
        QVERIFY(QTest::qWaitForWindowExposed(app.navigator.get()));
        QCOMPARE(field->shownCode(), QStringLiteral("+1"));
        QVERIFY(!field->dialCode());
        QVERIFY(field->wrapper()->style() == FormFieldStyle::style5);
        QVERIFY(!field->wrapper()->titleView());
        QCOMPARE(field->codeButton()->width(), 80);

        QTest::mouseClick(field->codeButton(), Qt::LeftButton);
        QVERIFY(app.picker());
        QTest::keyClicks(app.picker()->searchBar()->field(), QStringLiteral("+44"));
        tapRow(app.picker(), 0);
        QCOMPARE(app.navigator->depth(), 1);
        QCOMPARE(field->shownCode(), QStringLiteral("+44"));
        // The code is not written into the number.
        QCOMPARE(number.toPlainText(), QString());

        // Closing the picker without a choice leaves the code.
        QTest::mouseClick(field->codeButton(), Qt::LeftButton);
        QCOMPARE(app.navigator->depth(), 2);
        QVERIFY(app.navigator->maybePop());
        QCOMPARE(field->shownCode(), QStringLiteral("+44"));

        // Picking again replaces it.
        QTest::mouseClick(field->codeButton(), Qt::LeftButton);
        QTest::keyClicks(app.picker()->searchBar()->field(), QStringLiteral("japan"));
        tapRow(app.picker(), 0);
        QCOMPARE(field->shownCode(), QStringLiteral("+81"));

        // The number field takes any character: the keyboard is only a hint.
        field->editor()->setFocus();
        QTest::keyClicks(field->editor(), QStringLiteral("07x 1"));
        QTest::keyClick(field->editor(), Qt::Key_Return);
        QCOMPARE(number.toPlainText(), QStringLiteral("07x 1"));
    }
};

QUORVEL_TEST_MAIN(TestKitPicker)
#include "tst_kit_picker.moc"
