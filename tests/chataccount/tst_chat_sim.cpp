// Chat between two users of one simulated PBX over TLS: "ann" in the app's
// shell, "bob" scripted against the same PBX.
#include "app/globals/bus_message.h"
#include "app/globals/globals.h"
#include "app/globals/logger.h"
#include "app/homePage.h"
#include "app/models/sip/sipJoinModel.h"
#include "app/services/chatApi.h"
#include "app/ui/components/floatingButton.h"
#include "app/widgets/account/myAccountEditPage.h"
#include "app/widgets/chat/qvChatInbox2Page.h"
#include "app/widgets/chat/qvChatPage.h"
#include "app/widgets/chat/qvComposeMsgWidget.h"
#include "app/zeph_kit_core/helper/navigation_service.h"
#include "app/zeph_kit_core/theme/kit_theme.h"
#include "platform/audio/fake_tone_player.h"
#include "platform/network/fake_network.h"
#include "sim/central/account_edit.h"
#include "sim/central/central_actions.h"
#include "sim/central/myphone_joins.h"
#include "sim/pbx/pbx_websocket.h"
#include "tests/joins/pbxFixture.h"
#include "tests/kit1/kit_test_util.h"
#include "tests/shell/shellTestSupport.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_main.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

using namespace std::chrono_literals;

class TestChatSim final : public QObject {
    Q_OBJECT

    std::unique_ptr<jointest::PbxFixture> _f;
    std::unique_ptr<shelltest::SnackLog> _snack;
    std::unique_ptr<ZKNavigator> _navigator;
    HomePageWidget *_shell = nullptr;
    platform::FakeKeepAwake *_keepAwake = nullptr;

    QString messagesBadge() const
    {
        for (const auto &e : _shell->menuEntries())
            if (e.label == QLatin1String("Messages"))
                return e.badge;
        return QStringLiteral("<none>");
    }
    // What the user reads on a control the focus is on: a field's hint, a button's title.
    static QString wordsOf(const QWidget *w)
    {
        if (const auto *field = qobject_cast<const QLineEdit *>(w))
            return field->placeholderText();
        if (const auto *button = qobject_cast<const QAbstractButton *>(w))
            return button->text();
        return w ? w->objectName() : QStringLiteral("<nothing>");
    }

    template <typename Page> Page *top() const
    {
        return qobject_cast<Page *>(NavigationService::instance().navigator()->topRoute());
    }

private Q_SLOTS:
    void init()
    {
        _f = std::make_unique<jointest::PbxFixture>();
        shelltest::signedIn();
        QVERIFY(_f->start());
        _keepAwake = shelltest::useFakePlatformForAStart().keepAwake;
        platform::FakeTonePlayer::install();
        _snack = std::make_unique<shelltest::SnackLog>();
    }

    void cleanup()
    {
        _navigator.reset();
        _snack.reset();
        const QString problems = _f->problems();
        _f.reset();
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }

    void composeSendReplyAndBadge()
    {
        sim::PbxServer *a = _f->a;
        a->accountsOfUser[QStringLiteral("ann")] = {jointest::PbxFixture::accounts(a->host(), 101, 1)[0]};
        a->contacts = {{{"username", "bob"}, {"name", "Bob Brown"}, {"info", "sales"}},
                       {{"username", "bea"}, {"name", "Bea Blue"}, {"info", ""}}};
        bool slowPages = false;
        a->answerDelay = [&slowPages](const Json &r) {
            const std::string type = r.value("type", std::string());
            if (type == "TYPEAHEAD_CONTACTS" && r.value("q", std::string()) == "B")
                return 600ms; // the older text's answer comes last
            return type == "MESSAGES_MORE" && slowPages ? 1000ms : 0ms;
        };
        _f->sim->state<sim::MyPhoneJoins>().joins[QStringLiteral("ann")] =
            Json{{ss(a->host()), {{"id", "id-a"}, {"hostname", ss(a->host())}, {"status", "APPROVED"}}}};
        _shell = shelltest::showShell(_navigator);
        QTRY_VERIFY_WITH_TIMEOUT(!_shell->splashShown(), 15000);
        sim::PbxWebSocket *ws = _f->sim->state<sim::PbxWebSockets>().find(a->host());
        QTRY_VERIFY_WITH_TIMEOUT(!ws->framesOfType(QStringLiteral("REGISTER"), QStringLiteral("101")).empty(), 10000);

        // The pencil of the inbox: compose, with answers out of order.
        Globals::app().homeStreamController.post(QStringLiteral("action=show_chatinbox"));
        auto *inbox = _navigator->findChild<QvChatInbox2Page *>();
        QVERIFY(inbox);
        QTRY_VERIFY(!inbox->isBusy());
        kittest::tap(inbox->composeButton());
        QTRY_VERIFY(top<QvComposeMsgWidget>());
        auto *compose = top<QvComposeMsgWidget>();
        compose->toField()->setText(QStringLiteral("B"));
        compose->toField()->setText(QStringLiteral("Bo"));
        QTRY_COMPARE(compose->resultCards().size(), 1);
        QTRY_COMPARE(a->receivedOfType(QStringLiteral("TYPEAHEAD_CONTACTS")).size(), std::size_t(2));
        testsupport::expectQuietFor(800ms);
        QCOMPARE(compose->results().size(), std::size_t(1));
        kittest::tap(compose->resultCards()[0]);
        QTRY_VERIFY(top<QvChatPage>());
        QvChatPage *chat = top<QvChatPage>();
        QCOMPARE(chat->contact.to, QStringLiteral("bob"));
        QTRY_VERIFY(!chat->isBusy());

        QTest::keyClicks(chat->field(), QStringLiteral("Hello Bob"));
        QTest::keyClick(chat->field(), Qt::Key_Return);
        QTRY_COMPARE(chat->messages().size(), std::size_t(1));
        QCOMPARE(chat->messages()[0].message, QStringLiteral("Hello Bob"));

        // Bob answers; ann's app WebSocket hears of it.
        slowPages = true;
        auto bob = std::make_shared<SipJoinModel>(a->host(), QStringLiteral("APPROVED"));
        bob->kiv_key = a->kivKey;
        bob->kiv_iv = a->kivIv;
        // The unread count lives on the join's own user record, which counts
        // only once it has a user name: nothing in a real run gives it one, so
        // no badge shows (the shell's own tests count with a named record).
        QCoro::Task<common::HttpAnswer> reply = chatApi::post(
            bob, chatApi::newMessage(QStringLiteral("bob"), QStringLiteral("ann"), QStringLiteral("Hi Ann")));
        QTRY_VERIFY_WITH_TIMEOUT(jointest::actions(_f->home).contains(QStringLiteral("NEW_MESSAGE_AVAILABLE")), 15000);
        const common::HttpAnswer sent = testsupport::await(std::move(reply), "bob's reply");
        QCOMPARE(sent.status, 200);
        auto *tone = dynamic_cast<platform::FakeTonePlayer *>(&Globals::playerMessageTone());
        QVERIFY(tone);
        QVERIFY(tone->operations.contains(QStringLiteral("play messagetone.mp3")));
        QTRY_COMPARE(chat->messages().size(), std::size_t(2));
        QCOMPARE(chat->messages()[0].message, QStringLiteral("Hi Ann"));
        QTRY_COMPARE(messagesBadge(), QString());
        const QStringList home = jointest::actions(_f->home);
        QVERIFY(home.lastIndexOf(QStringLiteral("RESET_UNREAD")) >
                home.lastIndexOf(QStringLiteral("NEW_MESSAGE_AVAILABLE")));

        // Both users' inboxes hold the conversation, each seen from its own side.
        Globals::app().mainStreamController.post(QStringLiteral("action=reload_chatinbox"));
        QTRY_COMPARE(inbox->rows().size(), std::size_t(1));
        QCOMPARE(QvChatInbox2Page::peerOf(inbox->rows()[0]).to, QStringLiteral("bob"));
        QCOMPARE(inbox->rows()[0].message, QStringLiteral("Hi Ann"));
    }

    // The account editor in the shell, filled from the central API: Tab
    // from the first field reaches every field, then Continue, as the eye
    // reads them and never the bottom menu, also while the account loads
    // again, which keeps what the user typed meanwhile; Enter sends the
    // form with what was typed, from a field as from Continue.
    void accountEditorByKeys_data()
    {
        QTest::addColumn<QString>("enterOn"); // a field's hint, or "Continue"
        QTest::newRow("Enter in a field") << "Address";
        QTest::newRow("Enter on Continue") << "Continue";
    }
    void accountEditorByKeys()
    {
        QFETCH(QString, enterOn);
        sim::PbxServer *a = _f->a;
        _f->sim->state<sim::MyPhoneJoins>().joins[QStringLiteral("ann")] =
            Json{{ss(a->host()), {{"id", "id-a"}, {"hostname", ss(a->host())}, {"status", "APPROVED"}}}};
        _shell = shelltest::showShell(_navigator);
        QTRY_VERIFY_WITH_TIMEOUT(!_shell->splashShown(), 15000);
        QTRY_COMPARE(_keepAwake->calls, 1);
        _navigator->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(_navigator.get()));
        auto *menuEntry = _shell->findChild<QAbstractButton *>(QStringLiteral("menu:My Account"));
        QVERIFY(menuEntry);
        QTest::mouseClick(menuEntry, Qt::LeftButton);
        MyAccountEditPage *editor = nullptr;
        QTRY_VERIFY((editor = _shell->findChild<MyAccountEditPage *>()) && editor->isVisible() && !editor->isLoading());
        QVERIFY(!editor->hasError());
        QCOMPARE(editor->field(QStringLiteral("First Name"))->text(), QStringLiteral("ann"));
        QCOMPARE(editor->field(QStringLiteral("Job title"))->text(), QStringLiteral("Engineer"));
        QVERIFY(editor->companyCard()->isVisible());
        // The form's layout settles on the turns after the load.
        testsupport::expectQuietFor(100ms);

        QLineEdit *first = editor->field(QStringLiteral("First Name"));
        QTest::mouseClick(first, Qt::LeftButton);
        QTRY_VERIFY(first->hasFocus());
        // A shell build while the editor shows (a registration's state is
        // enough) asks it to load the account again; the walk runs while
        // that answer is on its way.
        auto &actions = _f->sim->state<sim::CentralActions>();
        actions.answerAfter(QStringLiteral("account"), QStringLiteral("GET_EDIT"), 1000ms);
        _shell->rebuild();
        QTRY_VERIFY(editor->isLoading());
        first->selectAll();
        QTest::keyClicks(first, QStringLiteral("Annie"));
        const QStringList expected{
            QStringLiteral("Last Name"),       QStringLiteral("Job title"), QStringLiteral("Company/business address"),
            QStringLiteral("Apt,Suite,Unit#"), QStringLiteral("Phone#"),    QStringLiteral("Old Password"),
            QStringLiteral("New Password"),    QStringLiteral("Address"),   QStringLiteral("Continue")};
        QStringList walk;
        for (qsizetype i = 0; i < expected.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            walk << wordsOf(QApplication::focusWidget());
        }
        QCOMPARE(walk, expected);
        QTRY_VERIFY_WITH_TIMEOUT(!editor->isLoading(), 5000);
        actions.answerAfter(QStringLiteral("account"), QStringLiteral("GET_EDIT"), 0ms);
        QVERIFY(!editor->hasError());
        // What was typed meanwhile stays; the other fields show the account.
        QCOMPARE(first->text(), QStringLiteral("Annie"));
        QCOMPARE(editor->field(QStringLiteral("Last Name"))->text(), QStringLiteral("Sample"));

        // Painted: Continue, scrolled into the sheet's view, wears the focus
        // look in a grab of the whole window.
        QPushButton *submit = editor->continueButton();
        QVERIFY(submit->hasFocus());
        QCoreApplication::processEvents();
        const QImage shot = _navigator->grab().toImage();
        QCOMPARE(shot.size(), QSize(1000, 800));
        const QRect place(submit->mapTo(_navigator.get(), QPoint(0, 0)), submit->size());
        QVERIFY2(submit->visibleRegion().boundingRect() == submit->rect(), "Continue shows whole");
        QVERIFY(kittest::countNear(shot, ZKPalette::darkBorder, 24, place) > 100);

        auto &edit = _f->sim->state<sim::CentralAccountEdit>();
        const std::size_t updatesBefore = edit.updates.size();
        QLineEdit *address = editor->field(QStringLiteral("Address"));
        address->setFocus(Qt::TabFocusReason);
        address->selectAll();
        QTest::keyClicks(address, QStringLiteral("9 Elm Street"));
        QWidget *target =
            enterOn == QLatin1String("Continue") ? static_cast<QWidget *>(submit) : editor->field(enterOn);
        target->setFocus(Qt::TabFocusReason);
        QTest::keyClick(target, Qt::Key_Return);
        QTRY_COMPARE(edit.updates.size(), updatesBefore + 1);
        const QString sent = QString::fromStdString(edit.updates.back().dump());
        QVERIFY2(sent.contains(QStringLiteral("9 Elm Street")) && sent.contains(QStringLiteral("Annie")),
                 qPrintable(sent));
        QTRY_VERIFY(_snack->texts.contains(QStringLiteral("Update success!")));
    }
};

QUORVEL_TEST_MAIN(TestChatSim)
#include "tst_chat_sim.moc"
