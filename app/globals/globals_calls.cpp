// The dial operations of Globals, the incoming-call information and the tones.
#include "app/globals/bus_actions.h"
#include "app/globals/bus_message.h"
#include "app/globals/common.h"
#include "app/globals/globals.h"
#include "app/models/myPhone/extensionModel.h"
#include "app/models/myPhone/moreExtensionsModel.h"
#include "app/models/myPhone/moreQvUsersModel.h"
#include "app/models/sip/callModel.h"
#include "app/models/sip/sipJoinModel.h"
#include "app/models/sip/sipModel.h"

#include "app/models/sip/pbxRequest.h"
#include "base/async.h"
#include "base/console.h"
#include "base/process_reset.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>

namespace {

// The extension a typed number dials, or none when it is on hold.
QCoro::Task<std::optional<ExtensionModel>> extensionToDial(QString number)
{
    // Three sources are tried in order: the loaded list, the selected join, then a bare record
    // built from the number. The match is copied because the list may be replaced while getExten()
    // is awaited.
    std::optional<ExtensionModel> record;
    // The list comes first so that a hold set by markExtensionOnHold() is seen here. Both take the
    // first entry with an equal number.
    for (const ExtensionModel &item : Globals::more_extensions.items) {
        if (item.number == number) {
            record = item;
            break;
        }
    }
    if (!record) {
        // The local pointer keeps the join alive across the await, even if another join is
        // selected meanwhile.
        std::shared_ptr<SipJoinModel> join = Globals::sipjoinSelected;
        if (join)
            record = co_await join->getExten(number);
    }
    if (!record)
        record = ExtensionModel(number);
    if (record->onHold)
        co_return std::nullopt;
    co_return record;
}

// Common path of doDial() and doDialTransfer(). A null result means that no call was started: the
// number was empty after normalizing, no account with a server is selected, the extension is on
// hold, or something threw.
QCoro::Task<std::shared_ptr<CallModel>> dial(QString number, bool hasVideo, QString transferOf)
{
    try {
        const QString normalized = Globals::normalizeNumber(number);
        if (normalized.isEmpty())
            co_return std::shared_ptr<CallModel>();
        // Taken before the await, so the call goes out on the account selected when dialling
        // began, even if the selection changes during the lookup.
        std::shared_ptr<SipModel> sip = Globals::sipSelected;
        if (!sip || sip->sip_server.isEmpty())
            co_return std::shared_ptr<CallModel>();
        std::optional<ExtensionModel> record = co_await extensionToDial(normalized);
        if (!record)
            co_return std::shared_ptr<CallModel>();
        // Awaited inside the try, so a failure of startDialout() is also printed and turned into
        // null instead of reaching the caller.
        co_return co_await sip->startDialout(std::move(*record), hasVideo, transferOf);
    } catch (const std::exception &e) {
        print(QString::fromUtf8(e.what()));
    }
    co_return std::shared_ptr<CallModel>();
}

// An extension of the PBX that cannot take a call now: nothing is dialled.
// One that answers by chat opens its chat instead.
DialOutcome unavailableExtension(const ExtensionModel &extension)
{
    if (extension.aienabled) {
        Globals::app().homeStreamController.post(busMessage(BusAction::show_ai_chat));
        return DialOutcome::chat;
    }
    // Nobody is registered there: no call, but the user is told why.
    Globals::app().homeStreamController.post(busMessage(
        BusAction::error_message,
        {{BusKey::message, QCoreApplication::translate("Globals", "%1 is unavailable").arg(extension.number)}}));
    return DialOutcome::unavailable;
}

std::unique_ptr<platform::TonePlayer> &ringTone()
{
    static std::unique_ptr<platform::TonePlayer> player;
    // A static initializer runs once, so the reset callback is added once however often the tone
    // is requested. After a reset the pointer is null and playerRingTone() creates a new player.
    [[maybe_unused]] static const bool reset = processReset::add([] { player.reset(); });
    return player;
}

std::unique_ptr<platform::TonePlayer> &messageTone()
{
    static std::unique_ptr<platform::TonePlayer> player;
    [[maybe_unused]] static const bool reset = processReset::add([] { player.reset(); });
    return player;
}

} // namespace

// Trims the ends and drops every plus sign and parenthesis; inner spaces and other characters
// stay. For example, " +49 (30) 12 " becomes "49 30 12", and "+()" becomes empty, which dial()
// refuses.
QString Globals::normalizeNumber(const QString &number)
{
    QString text = number.trimmed();
    text.remove(QLatin1Char('+'));
    text.remove(QLatin1Char('('));
    text.remove(QLatin1Char(')'));
    return text;
}

QCoro::Task<std::shared_ptr<CallModel>> Globals::doDial(QString number, bool hasVideo)
{
    co_return co_await dial(std::move(number), hasVideo, QString());
}

// Looks the number up in the selected join first. A known extension goes through dialExtension()
// with its reachability check; anything else is dialled as a plain number, unless it is the
// emergency number, for which nothing is dialled here.
QCoro::Task<DialOutcome> Globals::dialRequest(QString number, bool hasVideo)
{
    if (number.isEmpty())
        co_return DialOutcome::nothing;
    const std::shared_ptr<SipJoinModel> join = sipjoinSelected;
    std::optional<ExtensionModel> found;
    if (join)
        found = co_await join->getExten(number);
    // The lookup can also yield a record without a number; that counts as not found, and the typed
    // number is used instead.
    if (found && !found->number.isEmpty())
        co_return co_await dialExtension(std::move(*found));
    if (number == emergencyNumber)
        co_return DialOutcome::emergency;
    co_await doDial(std::move(number), hasVideo);
    // The outcome names the path taken, not a started call: the result of doDial() is dropped, and
    // it may be null.
    co_return DialOutcome::number;
}

void Globals::requestDial(const QString &number, bool hasVideo)
{
    BroadcastStream &extensions = app().extensionsStreamController;
    // With a listener on the extensions stream the request is handed over as a message. Without
    // one nobody would take the message, so the dialling runs here as a detached task.
    if (!extensions.hasListener()) {
        detach(dialRequest(number, hasVideo), QStringLiteral("dial request"));
        return;
    }
    // Through the writer: a number holding "&", "=" or "#" stays one value.
    extensions.post(
        busMessage(BusAction::dial, {{BusKey::number, number},
                                     {BusKey::hasvideo, hasVideo ? QStringLiteral("true") : QStringLiteral("false")}}));
}

// The order of the checks matters: the emergency number is reported before reachability is asked,
// so it never ends as unavailable.
QCoro::Task<DialOutcome> Globals::dialExtension(ExtensionModel extension)
{
    if (extension.number.isEmpty())
        co_return DialOutcome::nothing;
    if (extension.number == emergencyNumber)
        co_return DialOutcome::emergency;
    if (!extension.isReachable())
        co_return unavailableExtension(extension);
    co_await doDialExtension(sipSelected, std::move(extension));
    co_return DialOutcome::extension;
}

// An audio call through dial(), with the uuid passed on as transferOf; in doDial() that argument
// is empty.
QCoro::Task<std::shared_ptr<CallModel>> Globals::doDialTransfer(QString number, QString uuid)
{
    co_return co_await dial(std::move(number), false, std::move(uuid));
}

// Does nothing without an account, without a number or for an extension on hold. Unlike dial() it
// catches nothing, so an exception reaches the caller.
QCoro::Task<void> Globals::doDialExtension(std::shared_ptr<SipModel> sip, ExtensionModel extension)
{
    if (!sip || extension.number.isEmpty() || extension.onHold)
        co_return;
    co_await sip->startDialout(std::move(extension), false);
}

// Any status other than 200 gives null. A 200 answer without "data" still goes to
// CallModel::fromJson(), as a null Json.
QCoro::Task<std::shared_ptr<CallModel>> Globals::httpGetIncomingCallInfo(QString uuid)
{
    Json data = Json::object();
    data["uuid"] = ss(uuid);
    const Json result = co_await common::httpApi(QStringLiteral("myphone"),
                                                 pbxRequest::apiBody("GET_INCOMING_CALL_INFO", std::move(data)));
    if (common::statusOf(result) != 200)
        co_return std::shared_ptr<CallModel>();
    auto answer = result.find("data");
    co_return CallModel::fromJson(answer == result.end() ? Json() : *answer);
}

// Creates the player on first use and again after a process reset. The reference is valid only
// until that reset, so fetch it anew instead of storing it.
platform::TonePlayer &Globals::playerRingTone()
{
    if (!ringTone())
        ringTone() = platform::createTonePlayer();
    return *ringTone();
}

platform::TonePlayer &Globals::playerMessageTone()
{
    if (!messageTone())
        messageTone() = platform::createTonePlayer();
    return *messageTone();
}

void Globals::playRingToneIfNeeded()
{
    // Repeated calls while the tone sounds leave it running instead of starting it over.
    if (!playerRingTone().isPlaying())
        playerRingTone().play(QStringLiteral("ringtone.wav"));
}

void Globals::stopRingtoneIfNeeded()
{
    if (playerRingTone().isPlaying())
        playerRingTone().stop();
}

void Globals::playMessageToneIfNeeded()
{
    if (!playerMessageTone().isPlaying())
        playerMessageTone().play(QStringLiteral("messagetone.mp3"));
}

// Hangs up the open calls, unregisters the accounts, then polls until both have taken effect or
// the limit has passed. Running out of time is only printed; the caller gets no error.
QCoro::Task<void> Globals::endCallsAndUnregister(std::chrono::milliseconds limit)
{
    // A copy, because sips may change during the waits below. The selected account is added when
    // the list does not hold it, so that it is unregistered too.
    std::vector<std::shared_ptr<SipModel>> accounts = sips;
    if (std::find(accounts.begin(), accounts.end(), sipSelected) == accounts.end())
        accounts.push_back(sipSelected);
    std::vector<platform::sip::CallPtr> open;
    // The same call can be held by an account and by a call record; the search keeps it from being
    // hung up twice. Null and ended calls are left out.
    const auto keep = [&open](const platform::sip::CallPtr &call) {
        if (call && !call->isEnded() && std::find(open.begin(), open.end(), call) == open.end())
            open.push_back(call);
    };
    for (const auto &sip : accounts) {
        for (const auto &[id, call] : sip->calls)
            keep(call);
    }
    // Iterates over the addresses of the two maps, which avoids copying them.
    for (const auto *records : {&outgoingCalls, &sip_incoming_calls}) {
        for (const auto &[uuid, record] : *records)
            keep(record ? record->call : nullptr);
    }
    // The calls first: their BYEs leave before the REGISTERs on the same connection.
    for (const auto &call : open) {
        // One try per call, so a failing hangup does not keep the remaining calls open or the
        // accounts registered.
        try {
            call->hangup();
        } catch (const std::exception &e) {
            print(QStringLiteral("endCallsAndUnregister(): ") + QString::fromUtf8(e.what()));
        }
    }
    for (const auto &sip : accounts)
        sip->unRegisterIfNeeded();
    const auto settled = [&] {
        return std::none_of(open.begin(), open.end(), [](const auto &call) { return !call->isEnded(); }) &&
               std::none_of(accounts.begin(), accounts.end(), [](const auto &sip) { return sip->agentRegistered(); });
    };
    QElapsedTimer clock;
    clock.start();
    // The time is checked before each sleep, so the wait can overrun by about one step: a limit of
    // 50 ms is checked near 0, 20, 40 and 60 ms and ends at the last. A limit of 0 does not wait
    // at all.
    while (!settled() && clock.elapsed() < limit.count())
        co_await sleepFor(std::chrono::milliseconds(20));
    if (!settled())
        print(QStringLiteral("endCallsAndUnregister(): the registrar did not answer in time"));
}

// Replaces the whole list, so holds set earlier by markExtensionOnHold() give way to the flags in
// the new items.
void Globals::setMoreExtensions(const std::vector<ExtensionModel> &items)
{
    more_extensions.items = items;
}

void Globals::setSystemExtensions(const std::vector<ExtensionModel> &items)
{
    more_extensions_system.items = items;
}

void Globals::setMoreUsers(const std::vector<QvUserModel> &items)
{
    more_users.items = items;
}

// Compares the number exactly, without normalizing, and changes the first match only. False means
// that the list has no such extension and nothing was changed.
bool Globals::markExtensionOnHold(const QString &number, bool onHold)
{
    for (ExtensionModel &e : more_extensions.items) {
        if (e.number == number) {
            e.onHold = onHold;
            return true;
        }
    }
    return false;
}
