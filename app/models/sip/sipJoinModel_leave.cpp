// Loading the joins, the saved selection, and leaving a join.
#include "app/models/sip/sipJoinModel.h"

#include "app/globals/broadcast_stream.h"
#include "app/globals/bus.h"
#include "app/globals/bus_actions.h"
#include "app/globals/bus_message.h"
#include "app/globals/common.h"
#include "app/globals/globals_state.h"
#include "app/globals/join_status.h"
#include "app/globals/joins.h"
#include "app/globals/process.h"
#include "app/globals/sessionGuard.h"
#include "app/models/sip/pbxRequest.h"
#include "app/models/sip/sipModel.h"
#include "base/async.h"
#include "base/console.h"
#include "base/endpoints.h"
#include "base/json_read.h"
#include "platform/prefs/preferences.h"

#include <QTimer>

#include <algorithm>

namespace {

// Both keys are shared by the two selection methods below. Under other names, a selection already
// stored would no longer be found.
const QString kSelectedHost = QStringLiteral("sip_selected_hostname");
const QString kSelectedExtension = QStringLiteral("sip_selected_extension");

// Records whether the joins list loaded; a change is told on the main stream.
void noteJoinsList(bool failed)
{
    bool &held = Globals::state().joinRetry.joinsListFailed;
    // The reset stands before the early return, so each successful load starts the waits over,
    // even when the flag was already false.
    if (!failed)
        Globals::state().joinRetry.listBackoff.reset();
    // Only a change is told: two failed loads in a row post one message, and the next success
    // posts another.
    if (held == failed)
        return;
    held = failed;
    Globals::app().joinStateChanged.post(busMessage(BusAction::join_state));
}

void select(const std::shared_ptr<SipJoinModel> &join, const std::shared_ptr<SipModel> &account)
{
    // Join and account are set together and written at once, so the stored selection follows the
    // one in use.
    Globals::sipjoinSelected = join;
    Globals::sipSelected = account;
    SipJoinModel::saveToPreferencesSelectedJoinAndExtensionIfNeeded();
}

// Counts a leave of host: a join of it under way then drops its answer.
void noteLeft(const QString &host)
{
    // The subscript starts an unknown host at 0, so its first leave gives 1. _joinOnce compares
    // this count from before and after its wait.
    ++Globals::state().joinRetry.leaves[host];
}

} // namespace

QCoro::Task<void> SipJoinModel::loadFromHttpOrLocal()
{
    BroadcastStream &home = Globals::app().homeStreamController;
    // Being offline is not a failed load: the joins stay as they are and joinsListFailed() keeps
    // its value.
    if (Globals::isOffline()) {
        print(QStringLiteral("748: loadFromHttpOrLocal() no internet connection!"));
        home.post(busMessage(BusAction::no_internet));
        co_return;
    }
    const SessionGuard session("loadFromHttpOrLocal()");
    try {
        const common::ApiOutcome outcome =
            co_await common::httpApiOutcome(QStringLiteral("myphone"), pbxRequest::apiBody("GET_MYSIP_JOINS"));
        // An ended session leaves without posting any of the three outcomes, as the list would
        // belong to someone no longer signed in.
        if (session.ended())
            co_return;
        const Json &result = outcome.result;
        // An answer that does not read is no empty list: the joins are not dropped for it.
        if (common::statusOf(result) != 200 || !outcome.readable) {
            print(QStringLiteral("730: loadFromHttpOrLocal() server error"));
            // The flag is set before server_error is posted, so a page that asks joinsListFailed()
            // on that message gets the new value.
            noteJoinsList(true);
            home.post(busMessage(BusAction::server_error));
            co_return;
        }
        // The map is filled with new objects, while older ones live on wherever they are still
        // held, such as in the selection or a running request. Globals::sips is not emptied;
        // _joinOnce compares against it to avoid making accounts twice.
        Globals::sip_joins = {};
        // An answer of 200 without "data" means the user has no joins.
        const Json data = result.contains("data") ? result["data"] : Json::object();
        jr::object(data, "joins");
        for (const auto &item : data.items()) {
            const QString host = qs(item.key());
            // A name that is not a host name never becomes an address or a store key.
            if (!Endpoints::isHostName(host)) {
                print(QStringLiteral("570.3: skipped a join whose name is not a host name"));
                continue;
            }
            Globals::sip_joins.insert(host, fromJson(item.value()));
        }
        // Named first: g++ 12 destroys a conditional's temporary twice inside co_await.
        QString stored;
        if (!data.empty())
            stored = QString::fromUtf8(dumpJson(data));
        co_await saveToPreferencesFromString(std::move(stored));
        if (session.ended())
            co_return;

        if (!Globals::sip_joins.empty()) {
            // The pointers are copied first because the loops below await, and meanwhile a key
            // fetch may insert into the map or a leave may erase from it.
            std::vector<std::shared_ptr<SipJoinModel>> joins;
            for (const auto &[host, join] : Globals::sip_joins)
                joins.push_back(join);
            // The joins run one after another, so a slow server delays those behind it and the
            // final "loaded" message.
            for (const auto &join : joins) {
                if (join->status == JoinStatus::approved)
                    co_await join->join(QStringLiteral("from loadFromHttpOrLocal() 468:"), false);
                if (session.ended())
                    co_return;
            }
            // This has to follow the joins: it takes a join only when connected is set, and the
            // accounts it searches are added by the join answers.
            loadFromPreferencesLastHostnameExtension();
            // An empty server name means that no account is selected. Otherwise the selection,
            // restored or from before, stays and the search is skipped.
            if (Globals::sipSelected->sip_server.isEmpty()) {
                for (const auto &join : joins) {
                    if (join->status != JoinStatus::approved)
                        continue;
                    const bool usable = co_await join->getMyQvUserIfNeeded(false, false);
                    if (session.ended())
                        co_return;
                    if (!usable)
                        continue;
                    if (Globals::sips.empty())
                        continue;
                    std::shared_ptr<SipModel> account;
                    for (const auto &sip : Globals::sips) {
                        if (sip->sip_server == join->hostname) {
                            account = sip;
                            break;
                        }
                    }
                    if (!account)
                        account = join->getFirstAvailableExtension();
                    if (account) {
                        // The first approved, usable join with an account wins, in the map's
                        // order, and the search ends there.
                        select(join, account);
                        break;
                    }
                }
            }
        }
        // Detached, so "loaded" does not wait until the accounts are registered.
        detach(Globals::registerAllSipsIfNeeded(), QStringLiteral("registerAllSipsIfNeeded()"));
        // Told once the joins are joined and one is selected: the directory then shows it.
        noteJoinsList(false);
        home.post(busMessage(BusAction::loaded));
    } catch (const std::exception &e) {
        pbxRequest::printFailure("570.1: ex=", e);
        print(QStringLiteral("570.2: stacktrace="));
        // No answer, or one that does not read: the list failed as on an error status.
        if (!session.ended())
            noteJoinsList(true);
    }
}

bool SipJoinModel::joinsListFailed()
{
    return Globals::state().joinRetry.joinsListFailed;
}

namespace {

// A wait of the backoff, scaled to the (test-shortened) first wait.
std::chrono::milliseconds retryWait(platform::sip::Backoff &backoff)
{
    using platform::sip::Backoff;
    // Computed in double, since whole numbers would make a shortened wait 0. If Backoff::first
    // were 1000 ms and joinRetryFirst 10 ms, the scale would be 0.01 and a step of 4000 ms would
    // become 40 ms. With equal values the waits are unchanged.
    const double scale = double(Globals::state().timings.joinRetryFirst.count()) / double(Backoff::first.count());
    return std::chrono::milliseconds(qint64(double(backoff.next().count()) * scale));
}

} // namespace

std::chrono::milliseconds SipJoinModel::nextJoinsListWait()
{
    // Each call moves the backoff one step on, so it is to be called once per wait and not just to
    // look at the value.
    return retryWait(Globals::state().joinRetry.listBackoff);
}

void SipJoinModel::scheduleRejoin()
{
    JoinRetryState &retry = Globals::state().joinRetry;
    // With no failed join left, a wait under way is cancelled too, and a later failure starts from
    // the first wait.
    if (failedJoins().empty()) {
        retry.backoff.reset();
        if (retry.timer)
            retry.timer->stop();
        return;
    }
    // This return stands before retryWait, so several joins failing during one wait use up a
    // single step of the backoff.
    if (retry.timer && retry.timer->isActive())
        return;
    if (!retry.timer) {
        // The timer is made on first need and then kept. It fires once per start: rejoinFailed
        // runs join(), and join() calls scheduleRejoin again, which starts the next, longer wait
        // if a join is still failed.
        retry.timer = std::make_shared<QTimer>();
        retry.timer->setSingleShot(true);
        QObject::connect(retry.timer.get(), &QTimer::timeout,
                         [] { detach(rejoinFailed(), QStringLiteral("rejoinFailed() after a wait")); });
    }
    const std::chrono::milliseconds wait = retryWait(retry.backoff);
    print(QStringLiteral("A join failed: the failed joins are joined again in %1 ms").arg(wait.count()));
    retry.timer->start(wait);
}

std::vector<std::shared_ptr<SipJoinModel>> SipJoinModel::failedJoins()
{
    std::vector<std::shared_ptr<SipJoinModel>> failed;
    for (const auto &[host, join] : Globals::sip_joins) {
        // The status test keeps out joins that were disconnected or removed: their joinFailed may
        // still be set, but they are not to come back by themselves.
        if (join->joinFailed && join->status == JoinStatus::approved)
            failed.push_back(join);
    }
    return failed;
}

QCoro::Task<void> SipJoinModel::rejoinFailed()
{
    // No new wait is started while offline; the change of connectivity brings this method back.
    if (Globals::isOffline())
        co_return;
    const SessionGuard session("rejoinFailed()");
    // The list is taken once and holds its joins, so changes to the map during the awaits do not
    // disturb the loop.
    for (const auto &join : failedJoins()) {
        if (join->rejoining)
            continue;
        // A refresh and the timer may run this method at the same time. The mark makes the second
        // run skip a join that the first is waiting for.
        join->rejoining = true;
        const int result = co_await join->join(QStringLiteral("from rejoinFailed()"), false);
        // Cleared before the session test, so that a return there does not leave the join marked
        // and skipped from then on.
        join->rejoining = false;
        if (session.ended())
            co_return;
        if (result != 200)
            continue;
        // Looked up after the await, since the user may have selected something while the join
        // ran. Once one join is selected this is false for the next, so of two that come back the
        // first is taken.
        const bool nothingSelected = Globals::sipjoinSelected->hostname.isEmpty();
        // This join may be selected without an account of its own, for example when sipSelected is
        // the empty account, whose server name differs from this host.
        const bool selectedWithoutAccount =
            Globals::sipjoinSelected == join && Globals::sipSelected->sip_server != join->hostname;
        std::shared_ptr<SipModel> account = join->getFirstAvailableExtension();
        // A join admitted without accounts gives null here and is not selected.
        if (account && (nothingSelected || selectedWithoutAccount)) {
            select(join, account);
            Globals::app().homeStreamController.post(busMessage(BusAction::joined));
        }
    }
}

void SipJoinModel::saveToPreferencesSelectedJoinAndExtensionIfNeeded()
{
    platform::Preferences *prefs = Globals::prefs;
    if (!prefs)
        return;
    // An empty host name is not written, so the last stored host remains when the selection is
    // emptied. The extension is written in either case, also when empty.
    if (!Globals::sipjoinSelected->hostname.isEmpty())
        prefs->setString(kSelectedHost, Globals::sipjoinSelected->hostname);
    prefs->setString(kSelectedExtension, Globals::sipSelected->auth_user);
}

void SipJoinModel::loadFromPreferencesLastHostnameExtension()
{
    platform::Preferences *prefs = Globals::prefs;
    if (!prefs)
        return;
    const QString host = prefs->getString(kSelectedHost).value_or(QString());
    const QString extension = prefs->getString(kSelectedExtension).value_or(QString());
    // find() gives null for a host that is no longer among the joins, and the selection is then
    // left alone.
    const std::shared_ptr<SipJoinModel> *join = host.isEmpty() ? nullptr : Globals::sip_joins.find(host);
    // A join that did not come up this time is not taken again: the
    // directory then says it could not connect, instead of an empty list.
    if (!join || !(*join)->connected)
        return;
    // The join is selected even when no account follows; loadFromHttpOrLocal then sees an empty
    // sipSelected and searches for one.
    Globals::sipjoinSelected = *join;
    if (extension.isEmpty() || Globals::sips.empty())
        return;
    for (const auto &sip : Globals::sips) {
        // Host and extension must both match, because two servers may each have an extension 100.
        if (sip->sip_server == host && sip->auth_user == extension) {
            Globals::sipSelected = sip;
            return;
        }
    }
    // The stored extension may be gone from the server; the first account of the same join then
    // takes its place.
    if (auto first = (*join)->getFirstAvailableExtension())
        Globals::sipSelected = first;
}

std::shared_ptr<SipModel> SipJoinModel::getFirstAvailableExtension() const
{
    // First means first in the order of Globals::sips. The callers must expect null when this host
    // has no account.
    for (const auto &sip : Globals::sips) {
        if (sip->sip_server == hostname)
            return sip;
    }
    return nullptr;
}

std::vector<std::shared_ptr<SipModel>> SipJoinModel::getAllExtensions() const
{
    std::vector<std::shared_ptr<SipModel>> all;
    for (const auto &sip : Globals::sips) {
        if (sip->sip_server == hostname)
            all.push_back(sip);
    }
    return all;
}

void SipJoinModel::dropAccounts()
{
    // getAllExtensions returns a list of its own, so the loop does not depend on Globals::sips
    // staying unchanged during leave(). The accounts leave before they are erased, while they can
    // still be found by host.
    for (const auto &sip : getAllExtensions())
        sip->leave();
    std::erase_if(Globals::sips, [this](const std::shared_ptr<SipModel> &sip) { return sip->sip_server == hostname; });
    // The selected account may be one that Globals::sips no longer lists.
    if (Globals::sipSelected->sip_server == hostname)
        Globals::sipSelected->leave();
}

void SipJoinModel::moveSelectionOff()
{
    // Nothing changes when neither the selected account nor the selected join is of this host:
    // leaving one join must not disturb the use of another.
    if (Globals::sipSelected->sip_server != hostname && Globals::sipjoinSelected->hostname != hostname)
        return;
    // As the shell's "disjoin" of the selected join: the last approved join
    // with an account is selected; with none, nothing is.
    std::shared_ptr<SipJoinModel> join = SipJoinModel::init();
    std::shared_ptr<SipModel> account = std::make_shared<SipModel>();
    // The loop has no break, so a later match replaces an earlier one: with approved joins a and b
    // in that order, both with accounts, b is selected.
    for (const auto &[host, other] : Globals::sip_joins) {
        if (host == hostname || other->status != JoinStatus::approved)
            continue;
        if (auto first = other->getFirstAvailableExtension()) {
            join = other;
            account = first;
        }
    }
    select(join, account);
}

QCoro::Task<void> SipJoinModel::disjoined()
{
    // The map may hold the last reference, and the erase below would then destroy the join in the
    // middle of this method.
    auto self = shared_from_this();
    noteLeft(hostname);
    try {
        // The accounts go before the selection moves. dropAccounts calls leave() on the selected
        // account when it is of this host, and after a move it would no longer find it there.
        dropAccounts();
        Globals::sip_joins.erase(hostname);
        moveSelectionOff();
        const SessionGuard session("disjoined()");
        // The stored form follows, so that a dropped join never comes back from storage.
        co_await saveToPreferences();
        if (session.ended())
            co_return;
        // The result is not used: the server has already dropped the join, so the message below is
        // posted whether or not the report was taken.
        co_await httpUpdateJoins();
        if (session.ended())
            co_return;
        Globals::app().mainStreamController.post(busMessage(BusAction::disjoined));
    } catch (const std::exception &e) {
        pbxRequest::printFailure("1139: ex= ", e);
    }
}

QCoro::Task<bool> SipJoinModel::remove()
{
    auto self = shared_from_this();
    if (hostname.isEmpty())
        co_return false;
    // Set on the object itself, since others may hold it after the erase; failedJoins also passes
    // over a join in this state.
    status = JoinStatus::removed;
    noteLeft(hostname);
    try {
        dropAccounts();
        Globals::sip_joins.erase(hostname);
        moveSelectionOff();
        const SessionGuard session("remove()");
        co_await saveToPreferences();
        if (session.ended())
            co_return false;
        const bool reported = co_await httpUpdateJoins();
        // If the session changed during the report the result is false, even when the API accepted
        // it.
        co_return reported && !session.changed();
    } catch (const std::exception &e) {
        pbxRequest::printFailure("419: ex=", e);
    }
    co_return false;
}

QCoro::Task<bool> SipJoinModel::disconnect()
{
    auto self = shared_from_this();
    if (hostname.isEmpty())
        co_return false;
    const SessionGuard session("disconnect()");
    noteLeft(hostname);
    try {
        status = JoinStatus::disconnected;
        connected = false;
        // Reloading the list puts new objects into the map, so the one held there may not be this
        // one. Without this step the store and the report would carry its old status.
        if (auto *held = Globals::sip_joins.find(hostname)) {
            (*held)->status = status;
            (*held)->connected = false;
        }
        // Saved while the accounts are still in place: if saving throws, the method ends with
        // false and none of them is dropped.
        co_await saveToPreferences();
    } catch (const std::exception &e) {
        pbxRequest::printFailure("1106: ex= ", e);
        co_return false;
    }
    // The accounts and the selection of a later session are not this one's to drop.
    if (session.ended())
        co_return false;
    try {
        // The selected account may be one that Globals::sips no longer lists.
        if (Globals::sipSelected->sip_server == hostname)
            Globals::sipSelected->leave();
        // The selected account is emptied rather than moved to another join as remove() does;
        // sipjoinSelected stays as it is.
        Globals::sipSelected = std::make_shared<SipModel>();
        dropAccounts();
        // Called after the drop, so the accounts of this join are already out of Globals::sips.
        SipModel::saveToPreferences();

        const bool result = co_await httpUpdateJoins();
        if (session.ended())
            co_return false;
        // The timer fires after this coroutine has returned, so result and session are captured by
        // value and the join is not captured at all. Without an accepted report, or after a change
        // of session, no reload is posted.
        QTimer::singleShot(disconnectReloadDelay, [result, session] {
            if (!result || session.changed())
                return;
            Globals::app().mainStreamController.post(busMessage(BusAction::reload));
            Globals::app().homeStreamController.post(busMessage(BusAction::reload));
        });
        // The caller gets the result at once, before the delayed reload.
        co_return result;
    } catch (const std::exception &e) {
        pbxRequest::printFailure("419: ex=", e);
    }
    co_return false;
}
