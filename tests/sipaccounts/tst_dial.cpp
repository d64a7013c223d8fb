// The dial operations and the dial chain (fake agent, fake capture, the
// selected join's PBX in the simulator), the call records and the central
// API's incoming-call information over TLS.
#include "app/globals/bus_actions.h"
#include "app/globals/bus_message.h"
#include "app/globals/globals.h"
#include "app/models/myPhone/extensionModel.h"
#include "app/models/myPhone/moreExtensionsModel.h"
#include "app/models/sip/callModel.h"
#include "app/models/sip/sipJoinModel.h"
#include "app/models/sip/sipModel.h"
#include "sim/central/incoming_calls.h"
#include "tests/joins/joinTestSupport.h"
#include "tests/sipaccounts/sipFixture.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_main.h"

#include <QElapsedTimer>

#include <QCoro/QCoroTask>

using namespace std::chrono_literals;

// Makes the enum known to Qt's meta-type system, through which addColumn and QFETCH carry the
// outcome column of dialRequest().
Q_DECLARE_METATYPE(DialOutcome)

class TestDial final : public QObject {
    Q_OBJECT

    std::unique_ptr<siptest::SipFixture> _f;
    // The same object is put into Globals::sipSelected by init(), so the account that
    // Globals::doDial() works on is the one whose agent the tests inspect. A test that swaps the
    // selected account no longer has that link.
    std::shared_ptr<SipModel> _sip;

    platform::sip::FakeUserAgent &agent() { return siptest::SipFixture::agent(_sip); }
    // Counts the extension look-ups that reached PBX a. The fixture is rebuilt for each test row,
    // so the count starts from zero, and within one test it adds up over the dials.
    int lookups() { return static_cast<int>(_f->pbx.a->receivedOfType(QStringLiteral("GET_EXTENSION")).size()); }
    // The message can reach the bus after the dial's task has ended. An expected one is therefore
    // awaited with QTRY_COMPARE instead of being read once.
    QStringList failures() { return siptest::withAction(_f->pbx.home, BusAction::dialout_failed); }

private Q_SLOTS:
    // Runs before each test and each data row. The account is registered before it is selected,
    // because a dial on an unregistered account ends in dialout_failed and would spoil the tests
    // that expect a call.
    void init()
    {
        _f = std::make_unique<siptest::SipFixture>();
        QVERIFY(_f->start());
        _sip = _f->account(_f->pbx.a);
        siptest::SipFixture::registerAccount(_sip);
        Globals::sipSelected = _sip;
        // The selected join, with its keys, so that look-ups reach PBX a.
        auto join = std::make_shared<SipJoinModel>(_f->pbx.a->host(), QStringLiteral("APPROVED"));
        join->kiv_key = _f->pbx.a->kivKey;
        join->kiv_iv = _f->pbx.a->kivIv;
        Globals::sip_joins.insert(join->hostname, join);
        Globals::sipjoinSelected = join;
        // The number is stored in its normalised form, inner blanks included. A dial of "+1 (555)
        // 0100" finds this entry only because the look-up uses the normalised text.
        _f->pbx.a->extensions = {{{"number", "1 555 0100"}, {"name", "Known to the PBX"}, {"status", "Reachable"}}};
    }

    void cleanup()
    {
        // The problems are read while the simulated PBX still exists and checked last: QVERIFY2
        // returns from the function on failure, so an earlier check would skip the two resets.
        const QString problems = _f->pbx.problems();
        _sip.reset();
        _f.reset();
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }

    void normalisation_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("dialled");
        // The plus and the brackets go and the outer blanks are trimmed, while the blanks between
        // the digit groups stay: " +1 (555) 0100 " becomes "1 555 0100".
        QTest::newRow("plus, brackets, outer blanks") << " +1 (555) 0100 "
                                                      << "1 555 0100";
        QTest::newRow("plain") << "102"
                               << "102";
        QTest::newRow("other characters stay") << "*72#"
                                               << "*72#";
        // Nothing is left of this input, so it must behave like a blank one: normalisation() then
        // takes its early branch and expects no dial.
        QTest::newRow("only punctuation") << "+()"
                                          << "";
        QTest::newRow("blank") << "   "
                               << "";
    }

    void normalisation()
    {
        QFETCH(QString, typed);
        QFETCH(QString, dialled);
        QCOMPARE(Globals::normalizeNumber(typed), dialled);
        // doDial() receives the text as typed, not the normalised one, so the checks below also
        // show that it normalises by itself.
        auto record = testsupport::await(Globals::doDial(typed, false), "the dial of the typed number");
        // A number that normalises to nothing ends before the look-up. It is no failure either:
        // the caller gets no record, and no dialout_failed is posted.
        if (dialled.isEmpty()) {
            QVERIFY(!record);
            QCOMPARE(lookups(), 0);
            QVERIFY(agent().placedCalls.isEmpty());
            QVERIFY(failures().isEmpty());
            return;
        }
        QVERIFY(record);
        QCOMPARE(record->to, dialled);
        QCOMPARE(record->toUsername, dialled);
        // The caller's number and user name differ in the fixture ("101" and "ann"), so mixing up
        // the two fields would show here. For the called side both hold the dialled number.
        QCOMPARE(record->from, QStringLiteral("101"));
        QCOMPARE(record->fromUsername, QStringLiteral("ann"));
        QVERIFY(!record->isIncoming);
        QCOMPARE(agent().placedCalls.back().target, dialled);
        // The map holds the very object that was returned, not a copy; hence the comparison of
        // pointers. Its key is the record's uuid, a random (version 4) one in lower case, as the
        // next two checks demand.
        QCOMPARE(Globals::outgoingCalls.find(record->uuid)->get(), record.get());
        QVERIFY(QUuid::fromString(record->uuid).version() == QUuid::Random);
        QCOMPARE(record->uuid, record->uuid.toLower());
    }

    // The directory page first, then the selected join's PBX, else a bare record.
    void extensionLookup()
    {
        // Number 102 exists on the directory page but not on the PBX. A name in lastExten together
        // with a look-up count of zero proves that the page answered and the PBX was not asked.
        Globals::more_extensions.items = {
            ExtensionModel::fromJson(Json{{"number", "102"}, {"name", "From the page"}, {"status", "Reachable"}})};
        QVERIFY(testsupport::await(Globals::doDial(QStringLiteral("102"), false), "the dial of 102"));
        QCOMPARE(_sip->lastExten->name, QStringLiteral("From the page"));
        QCOMPARE(lookups(), 0);

        QVERIFY(testsupport::await(Globals::doDial(QStringLiteral("+1 (555) 0100"), false),
                                   "the dial of a number with a plus"));
        QCOMPARE(_sip->lastExten->name, QStringLiteral("Known to the PBX"));
        QCOMPARE(lookups(), 1);

        // Neither source knows 999. The PBX is asked, which raises the total from 1 to 2, and the
        // dial still goes ahead with a record holding just the number: no name, not on hold.
        QVERIFY(testsupport::await(Globals::doDial(QStringLiteral("999"), false), "the dial of 999"));
        QCOMPARE(_sip->lastExten->number, QStringLiteral("999"));
        QCOMPARE(_sip->lastExten->name, QString());
        QVERIFY(!_sip->lastExten->onHold);
        QCOMPARE(lookups(), 2);
    }

    // An extension this client has parked is not dialled, quietly.
    void onHoldRefused()
    {
        ExtensionModel parked(QStringLiteral("102"));
        parked.onHold = true;
        // doDial() and doDialTransfer() get just a number and learn of the hold from this page
        // entry, whereas doDialExtension() is handed the extension itself and has to look at its
        // own onHold.
        Globals::more_extensions.items = {parked};
        QVERIFY(!testsupport::await(Globals::doDial(QStringLiteral("102"), false), "the dial of an extension on hold"));
        testsupport::await(Globals::doDialExtension(_sip, parked), "dialling the extension on hold");
        testsupport::await(Globals::doDialExtension(_sip, ExtensionModel()), "dialling an empty extension");
        QVERIFY(!testsupport::await(Globals::doDialTransfer(QStringLiteral("102"), QStringLiteral("window-1")),
                                    "the transfer to an extension on hold"));
        QVERIFY(agent().placedCalls.isEmpty());
        // The pause gives a late message time to arrive. The exact list that follows then rules
        // out dialout_failed as well as any other action: the refusal is not reported on the bus.
        testsupport::expectQuietFor(10ms);
        QCOMPARE(jointest::actions(_f->pbx.home), QStringList{BusAction::registerstate});
    }

    void noSelectedAccount()
    {
        // The selection is an account object without content, not a null pointer. The dial must
        // stop before the look-up, so the PBX sees no request although a join is still selected.
        Globals::sipSelected = std::make_shared<SipModel>();
        QVERIFY(
            !testsupport::await(Globals::doDial(QStringLiteral("102"), false), "the dial without a selected account"));
        QCOMPARE(lookups(), 0);
    }

    // Not registered: one "dialout_failed", a restarted agent, no record, no
    // call, and the redial state as it was.
    void unregisteredAccount()
    {
        // A marker value: if the refused dial stored its own number, "102" would stand here at the
        // end instead of "previous".
        _sip->lastExten = ExtensionModel(QStringLiteral("previous"));
        agent().raiseRegistration(platform::sip::RegistrationState::unregistered);
        // Taken after the registration is lost and before the dial, so the expected increase of
        // one belongs to the dial. The restart may come after the task has ended, hence the
        // QTRY_COMPARE on it.
        const int starts = agent().starts.size();
        QVERIFY(
            !testsupport::await(Globals::doDial(QStringLiteral("102"), false), "the dial on an unregistered account"));
        QTRY_COMPARE(failures().size(), 1);
        QTRY_COMPARE(agent().starts.size(), starts + 1);
        QVERIFY(agent().placedCalls.isEmpty());
        QVERIFY(Globals::outgoingCalls.empty());
        QCOMPARE(_sip->lastExten->number, QStringLiteral("previous"));
    }

    // A manual dial sets the redial state; a redial leaves it.
    void redialState()
    {
        ExtensionModel first(QStringLiteral("102"));
        // The count starts at 1 so that the reset can be seen: after the manual dial lastExten
        // must hold 102 with a count of 0, although the extension passed in carried 1.
        first.redialCount = 1;
        QVERIFY(testsupport::await(_sip->startDialout(first, true), "the manual dial"));
        QCOMPARE(_sip->lastExten->number, QStringLiteral("102"));
        QCOMPARE(_sip->lastExten->redialCount, 0);

        // The redial uses another number, 103, and a count of 1. Had the redial written its state,
        // lastExten would show 103 or a count of 0; instead both old values survive.
        _sip->lastExten->redialCount = 1;
        QVERIFY(testsupport::await(_sip->startDialout(ExtensionModel(QStringLiteral("103")), true, QString(), true),
                                   "the redial"));
        QCOMPARE(_sip->lastExten->number, QStringLiteral("102"));
        QCOMPARE(_sip->lastExten->redialCount, 1);
    }

    // What the media layer and the agent are asked for audio and video dials.
    void captureConstraints()
    {
        auto audio = testsupport::await(Globals::doDial(QStringLiteral("102"), false), "the audio dial");
        QVERIFY(audio);
        // The pair is audio, then video. Audio is requested for both kinds of dial, and the second
        // value follows the video argument of doDial().
        QCOMPARE(_f->captures.back(), std::make_pair(true, false));
        QVERIFY(agent().placedCalls.back().voiceOnly);
        QVERIFY(!agent().placedCalls.back().stream->hasVideo());

        auto video = testsupport::await(Globals::doDial(QStringLiteral("103"), true), "the video dial");
        QVERIFY(video && video->hasVideo);
        QCOMPARE(_f->captures.back(), std::make_pair(true, true));
        QVERIFY(!agent().placedCalls.back().voiceOnly);
        QCOMPARE(_f->pbx.console.lines().count(QStringLiteral("341: outgoingCall exists calling now")), 2);
    }

    // Capture that fails now and then is retried; four failures give up: no
    // call, no record left behind, the caller told.
    void captureRetries_data()
    {
        QTest::addColumn<int>("failing");
        QTest::addColumn<bool>("placed");
        QTest::newRow("once") << 1 << true;
        // The last case that still succeeds: three captures fail and the fourth, which is the last
        // one allowed, delivers the stream.
        QTest::newRow("three times") << 3 << true;
        QTest::newRow("four times") << 4 << false;
    }

    void captureRetries()
    {
        QFETCH(int, failing);
        QFETCH(bool, placed);
        _f->captureFailures = failing;
        QElapsedTimer clock;
        clock.start();
        auto record = testsupport::await(Globals::doDial(QStringLiteral("102"), true), "the dial with failing capture");
        // A pause follows a failure only if another attempt comes after it. With 3 failures there
        // are 4 captures and 3 pauses; with 4 failures there are also 4 captures and 3 pauses,
        // since the last failure gives up at once.
        const int pauses = std::min(failing, 3);
        // Just a lower bound, so a slow machine cannot fail the test, while a retry without its
        // delay would.
        QVERIFY(clock.elapsed() >= pauses * SipModel::captureRetryDelay.count());
        QCOMPARE(_f->captures.size(), std::min(failing + 1, 4));
        QCOMPARE(_f->pbx.console.lines().count(
                     QStringLiteral("933: _handleOutgoingCallWithUUID ex= NotFoundError: no camera")),
                 failing);
        QCOMPARE(_f->pbx.console.lines().count(QStringLiteral("Retrying in 2 seconds...")), pauses);
        QCOMPARE(_f->pbx.console.contains(QStringLiteral("Failed to get media stream after 4 attempts")), !placed);
        QCOMPARE(bool(record), placed);
        QCOMPARE(agent().placedCalls.size(), placed ? 1 : 0);
        QCOMPARE(Globals::outgoingCalls.size(), placed ? 1u : 0u);
        if (placed) {
            // Absence cannot be awaited, so the test lets a short time pass before it checks that
            // no failure was posted for a dial that succeeded after retries.
            testsupport::expectQuietFor(10ms);
            QCOMPARE(failures().size(), 0);
        } else {
            QTRY_COMPARE(failures().size(), 1);
        }
    }

    // An agent that is not connected places nothing: the record goes, so the
    // next call's first event cannot take it, and the caller is told.
    void agentNotConnected()
    {
        agent().connected = false;
        QVERIFY(!testsupport::await(Globals::doDial(QStringLiteral("102"), false),
                                    "the dial with the agent not connected"));
        // The fake agent notes the attempt even though it is not connected, so a count of 1 here
        // means that the call was requested, not that it exists.
        QCOMPARE(agent().placedCalls.size(), 1);
        QVERIFY(Globals::outgoingCalls.empty());
        QTRY_COMPARE(failures().size(), 1);

        agent().connected = true;
        auto record = testsupport::await(Globals::doDial(QStringLiteral("103"), false), "the dial of 103");
        QVERIFY(record);
        auto call = agent().placedCalls.back().call;
        // The first event of a call is what ties it to its waiting record and announces it. If the
        // record of 102 were still waiting, the announcement could carry its uuid; the last check
        // demands that of 103.
        agent().raiseCallState(call, platform::sip::CallState::PROGRESS);
        QTRY_COMPARE(siptest::withAction(_f->pbx.home, BusAction::outgoing).size(), 1);
        const QStringList outgoing = siptest::withAction(_f->pbx.home, BusAction::outgoing);
        QCOMPARE(outgoing.size(), 1);
        QCOMPARE(BusMessage::parse(outgoing.front()).value(BusKey::uuid), record->uuid);
    }

    void noClient()
    {
        // The connection is closed before the client is dropped. startDialout() must then cope
        // with a null wsClient: it returns no record, writes its console line and leaves nothing
        // in outgoingCalls.
        _sip->closeWS();
        _sip->wsClient.reset();
        QVERIFY(!testsupport::await(_sip->startDialout(ExtensionModel(QStringLiteral("102")), false),
                                    "the dial without a client"));
        QVERIFY(_f->pbx.console.lines().contains(
            QStringLiteral("425: ExtensionsGridView _buildRowGrid() outgoingCall IS NULL")));
        QVERIFY(Globals::outgoingCalls.empty());
    }

    // The transfer's target: audio only, linked to the window of the first call.
    void dialTransfer()
    {
        // The brackets are there to show that a transfer target is normalised like a typed number.
        // The second argument comes back as attendedtransfercalluuid, the link to the first call.
        auto record = testsupport::await(Globals::doDialTransfer(QStringLiteral("(103)"), QStringLiteral("window-1")),
                                         "the transfer dial");
        QVERIFY(record);
        QCOMPARE(record->to, QStringLiteral("103"));
        QCOMPARE(record->attendedtransfercalluuid, QStringLiteral("window-1"));
        QVERIFY(!record->hasVideo);
        QVERIFY(agent().placedCalls.back().voiceOnly);
    }

    void dialExtension()
    {
        // This call gives no record to check, so the result is read from the agent. There is no
        // video argument either, and the call goes out as voice.
        testsupport::await(Globals::doDialExtension(_sip, ExtensionModel(QStringLiteral("104"))),
                           "dialling the extension 104");
        QCOMPARE(agent().placedCalls.size(), 1);
        QCOMPARE(agent().placedCalls.back().target, QStringLiteral("104"));
        QVERIFY(agent().placedCalls.back().voiceOnly);
    }

    // The dial request's decision: what the selected join's PBX says of the
    // number picks the outcome, and only the outcomes that dial place a call.
    void dialRequest_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("video");
        QTest::addColumn<DialOutcome>("outcome");
        QTest::addColumn<QString>("placed"); // "": nothing is dialled
        QTest::addColumn<bool>("voiceOnly");
        // Video is requested but the call must be placed as voice: for a reachable extension the
        // request's video flag is overruled. The row "other number keeps video" shows the opposite
        // case.
        QTest::newRow("reachable extension is audio only") << "201" << true << DialOutcome::extension << "201" << true;
        QTest::newRow("unavailable extension") << "202" << false << DialOutcome::unavailable << "" << false;
        QTest::newRow("unavailable, answers by chat") << "203" << false << DialOutcome::chat << "" << false;
        QTest::newRow("other number keeps video") << "5550100" << true << DialOutcome::number << "5550100" << false;
        QTest::newRow("emergency number") << "911" << false << DialOutcome::emergency << "" << false;
        QTest::newRow("no number") << "" << false << DialOutcome::nothing << "" << false;
    }

    void dialRequest()
    {
        QFETCH(QString, number);
        QFETCH(bool, video);
        QFETCH(DialOutcome, outcome);
        QFETCH(QString, placed);
        QFETCH(bool, voiceOnly);
        // Replaces the list from init(). 203 differs from 202 in its aienabled entry, which turns
        // "unavailable" into "chat"; 5550100 and 911 are left out, so they are not extensions of
        // this PBX.
        _f->pbx.a->extensions = {{{"number", "201"}, {"name", "Desk"}, {"status", "Reachable"}},
                                 {{"number", "202"}, {"name", "Away"}, {"status", "Unavailable"}},
                                 {{"number", "203"}, {"name", "Bot"}, {"status", "Unavailable"}, {"aienabled", "1"}}};
        // Compared as int because QCOMPARE can print integers, so a mismatch shows both values.
        QCOMPARE(int(testsupport::await(Globals::dialRequest(number, video), "the dial request")), int(outcome));
        if (placed.isEmpty()) {
            QVERIFY(agent().placedCalls.isEmpty());
        } else {
            QCOMPARE(agent().placedCalls.size(), 1);
            QCOMPARE(agent().placedCalls.back().target, placed);
            QCOMPARE(agent().placedCalls.back().voiceOnly, voiceOnly);
        }
        const auto chats = [&] { return siptest::withAction(_f->pbx.home, BusAction::show_ai_chat).size(); };
        // The chat message is awaited where it is due. The quiet time after it then serves all
        // rows: it would expose a second message here and an unexpected one for the other
        // outcomes.
        if (outcome == DialOutcome::chat)
            QTRY_COMPARE(chats(), 1);
        testsupport::expectQuietFor(20ms);
        QCOMPARE(chats(), outcome == DialOutcome::chat ? 1 : 0);
    }

    // A dial from the key pad is dialled whether or not the directory page
    // listens: without a listener on the extensions stream nobody would hear it.
    void requestDialWithoutDirectory()
    {
        // The precondition of the first half: with no listener, requestDial() has to dial by
        // itself.
        QVERIFY(!Globals::app().extensionsStreamController.hasListener());
        Globals::requestDial(QStringLiteral("5550100"), false);
        QTRY_COMPARE(agent().placedCalls.size(), 1);
        QCOMPARE(agent().placedCalls.back().target, QStringLiteral("5550100"));

        // With the page there, the request is the page's to hand on.
        QStringList heard;
        // The callback writes to heard by reference; heard is declared first and is therefore
        // destroyed after the subscription.
        BroadcastStream::Subscription page =
            Globals::app().extensionsStreamController.listen([&heard](const QString &text) { heard << text; });
        Globals::requestDial(QStringLiteral("1&action=x"), true);
        // The number is percent-encoded: "&" becomes %26 and "=" becomes %3D. Without that,
        // "1&action=x" would bring a second action key into the message.
        QTRY_COMPARE(heard, QStringList{QStringLiteral("action=dial&number=1%26action%3Dx&hasvideo=true")});
        testsupport::expectQuietFor(50ms);
        // Still the one call from the first half: with a listener present the request is passed on
        // and not dialled as well, which would place the call twice.
        QCOMPARE(agent().placedCalls.size(), 1);
    }

    void recordJson()
    {
        CallModel call(QStringLiteral("102"), QStringLiteral("u102"), QStringLiteral("host"), QStringLiteral("Bob"),
                       QStringLiteral("t2"), QStringLiteral("t1"), QStringLiteral("101"), QStringLiteral("u101"),
                       QStringLiteral("Ann"), QStringLiteral("id-1"), true);
        // createdTime counts microseconds and the date has milliseconds, so one is divided by 1000
        // before they are compared. Up to a second of difference between the two is accepted.
        QVERIFY(std::abs(call.createdTime / 1000 - call.created.toMSecsSinceEpoch()) < 1000);
        call.created = QDateTime(QDate(2024, 5, 1), QTime(12, 34, 56, 789));
        call.createdMicros = 0;
        call.createdTime = 1714566896789000;
        const Json j = call.toJson();
        QStringList keys;
        for (auto it = j.begin(); it != j.end(); ++it)
            keys << qs(it.key());
        // The list is compared in order, so the sequence of the keys is checked too. The host name
        // passed to the constructor has no key in this form.
        QCOMPARE(keys, QStringList({"to", "toUsername", "toName", "toToken", "fromToken", "from", "fromUsername",
                                    "fromName", "uuid", "hasVideo", "created", "createdTime", "isIncoming", "answer"}));
        QCOMPARE(qs(j["created"].get<std::string>()), QStringLiteral("2024-05-01T12:34:56.789"));
        QVERIFY(j["createdTime"].is_number_integer());
        QVERIFY(j["hasVideo"].is_boolean());
        // QDateTime stops at milliseconds, so the remaining microseconds are kept apart and
        // appended as three digits: .789 with 42 gives .789042. With 0, as above, nothing is
        // appended.
        call.createdMicros = 42;
        QCOMPARE(qs(call.toJson()["created"].get<std::string>()), QStringLiteral("2024-05-01T12:34:56.789042"));
    }

    void incomingInfoReader_data()
    {
        // A JSON patch that incomingInfoReader() applies to a complete sample, so each row differs
        // from valid data in one place.
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("fails");
        QTest::newRow("complete") << "" << false;
        QTest::newRow("no created") << R"({"created": null})" << true;
        QTest::newRow("created not a date") << R"({"created": "yesterday"})" << true;
        QTest::newRow("createdTime not whole") << R"({"createdTime": 1.5})" << true;
        // A whole number written as text is accepted for createdTime, unlike the fraction 1.5 in
        // the row above.
        QTest::newRow("createdTime as text") << R"({"createdTime": "1714566896789000"})" << false;
        QTest::newRow("no from") << R"({"from": null})" << true;
        QTest::newRow("acked not whole") << R"({"callkeep_acked": "yes"})" << true;
        QTest::newRow("bad rate") << R"({"from": {"rate": {"cost_per_minute": 1}}})" << true;
        QTest::newRow("bad balance") << R"({"to": {"balance": "lots"}})" << true;
        // cost_per_minute has its object form here, unlike in the "bad rate" row, so the fraction
        // in max_duration_minutes is what must be refused.
        QTest::newRow("rate minutes not integer")
            << R"({"to": {"rate": {"cost_per_minute": {"amount": 1}, "max_duration_minutes": 1.5}}})" << true;
    }

    // The central API's incoming-call information, as read.
    void incomingInfoReader()
    {
        QFETCH(QString, change);
        QFETCH(bool, fails);
        Json data = sim::IncomingCallInfo::sample(QStringLiteral("u-1"), QStringLiteral("555"), QStringLiteral("101"),
                                                  QStringLiteral("127.0.0.87"));
        if (!change.isEmpty()) {
            const Json patch = Json::parse(change.toStdString());
            for (auto it = patch.begin(); it != patch.end(); ++it) {
                // Null removes the key. An object is merged into an existing object one level
                // deep, so {"from": {"rate": ...}} replaces the rate and keeps the caller's other
                // fields. Anything else replaces the old value.
                if (it.value().is_null())
                    data.erase(it.key());
                else if (it.value().is_object() && data[it.key()].is_object())
                    data[it.key()].update(it.value());
                else
                    data[it.key()] = it.value();
            }
        }
        std::shared_ptr<CallModel> call;
        bool failed = false;
        try {
            call = CallModel::fromJson(data);
        } catch (const JsonReadError &) {
            // Just JsonReadError counts as the expected refusal; an exception of an unrelated type
            // is not caught here and cannot pass for one.
            failed = true;
        }
        QCOMPARE(failed, fails);
        if (fails)
            return;
        QCOMPARE(call->uuid, QStringLiteral("u-1"));
        QCOMPARE(call->callId, QStringLiteral("call-u-1"));
        QCOMPARE(call->from, QStringLiteral("555"));
        QCOMPARE(call->fromUsername, QStringLiteral("user555"));
        QCOMPARE(call->fromName, QStringLiteral("Caller 555"));
        QCOMPARE(call->fromToken, QStringLiteral("token-555"));
        QCOMPARE(call->to, QStringLiteral("101"));
        QCOMPARE(call->toUsername, QStringLiteral("user101"));
        QCOMPARE(call->toName, QStringLiteral("Callee 101"));
        QCOMPARE(call->toToken, QStringLiteral("token-101"));
        QCOMPARE(call->toHostname, QStringLiteral("127.0.0.87"));
        QVERIFY(call->hasVideo);
        QVERIFY(call->isIncoming);
        QCOMPARE(call->answer, 0);
    }

    void incomingInfoEdges()
    {
        Json data = sim::IncomingCallInfo::sample(QStringLiteral("u-2"), QStringLiteral("555"), QStringLiteral("101"),
                                                  QString());
        data["from"]["hasVideo"] = true; // not the text "true"
        // These fields are optional: without them the record reads with empty texts, whereas a
        // missing "from" is an error in incomingInfoReader(). The caller's token comes from the
        // device entry, so it is empty too.
        data["from"].erase("toHostname");
        data["from"].erase("device");
        data.erase("call_id");
        data["createdTime"] = 1714566896789123;
        // The six decimals are split on reading, .789 into the date and 123 into the extra
        // microseconds, and must come out of toJson() unchanged.
        data["created"] = "2024-05-01T12:34:56.789123";
        auto call = CallModel::fromJson(data);
        QVERIFY(!call->hasVideo);
        QCOMPARE(call->toHostname, QString());
        QCOMPARE(call->fromToken, QString());
        QCOMPARE(call->callId, QString());
        QCOMPARE(call->createdTime, 1714566896789123);
        QCOMPARE(qs(call->toJson()["created"].get<std::string>()), QStringLiteral("2024-05-01T12:34:56.789123"));
    }

    // Against the central API: the record on 200, none otherwise; the request
    // carries the session and the uuid.
    void incomingInfoFromServer()
    {
        // A reference to the simulator's own state: what is put into calls is served to the
        // client, and requests collects what arrives.
        auto &info = _f->pbx.sim->state<sim::IncomingCallInfo>();
        info.calls[QStringLiteral("u-3")] = sim::IncomingCallInfo::sample(QStringLiteral("u-3"), QStringLiteral("555"),
                                                                          QStringLiteral("101"), _f->pbx.a->host());
        auto call = testsupport::await(Globals::httpGetIncomingCallInfo(QStringLiteral("u-3")),
                                       "the incoming call's information");
        QVERIFY(call);
        QCOMPARE(call->uuid, QStringLiteral("u-3"));
        QCOMPARE(call->toHostname, _f->pbx.a->host());
        // An unknown uuid yields an empty result and no exception. The request still reaches the
        // server, which makes the count of two below.
        QVERIFY(!testsupport::await(Globals::httpGetIncomingCallInfo(QStringLiteral("unknown")),
                                    "the information of an unknown call"));
        QCOMPARE(info.requests.size(), 2u);
        QCOMPARE(info.requests.front().dump(), std::string(R"({"uuid":"u-3"})"));
        // info.requests holds the parameters alone, so the action and the session are checked in
        // the raw body from the simulator's log.
        const auto sent = _f->pbx.sim->log().matching(QStringLiteral("api"), QStringLiteral("/api/myphone"), "POST");
        QVERIFY(!sent.empty());
        const Json body = Json::parse(sent.front().body.toStdString());
        QCOMPARE(qs(body["action"].get<std::string>()), QStringLiteral("GET_INCOMING_CALL_INFO"));
        QCOMPARE(qs(body["session"]["sessionId"].get<std::string>()), QStringLiteral("session-SECRET-4711"));

        // A record that does not read reaches the caller as an error.
        info.calls[QStringLiteral("u-4")] = Json{{"uuid", "u-4"}};
        // Here the server does have an entry, but one with nothing except its uuid. Returning null
        // would make it look like an unknown call, so the read error has to come out of the task.
        QVERIFY(jointest::failureOf(Globals::httpGetIncomingCallInfo(QStringLiteral("u-4")),
                                    "the information in a wrong shape"));
    }
};

QUORVEL_TEST_MAIN(TestDial)
#include "tst_dial.moc"
