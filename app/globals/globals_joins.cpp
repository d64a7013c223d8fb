// The operations of Globals that register, select and leave the joins' accounts,
// and the account's phone contacts on the central API.
#include "app/globals/globals.h"
#include "app/models/myContact/contactPhoneModel.h"
#include "app/models/myPhone/extensionModel.h"
#include "app/models/sip/sipJoinModel.h"
#include "app/models/sip/sipModel.h"

#include "app/globals/bus_actions.h"
#include "app/globals/bus_message.h"
#include "app/globals/common.h"
#include "app/globals/join_status.h"
#include "app/globals/sessionGuard.h"
#include "app/models/sip/pbxRequest.h"
#include "base/async.h"
#include "base/console.h"

#include <QScopeGuard>

namespace {

// Pings the server before opening the socket and registering. Exceptions are printed here, so one
// failing account does not stop registerAllSipsIfNeeded() from awaiting the others. The pointer is
// taken by value to keep the account alive across the awaits.
QCoro::Task<void> registerOne(std::shared_ptr<SipModel> sip)
{
    try {
        const bool reachable = co_await common::httpQvPing(sip->sip_server);
        // An account that left meanwhile (its join went, the session ended) stays stopped.
        if (sip->hasLeft())
            co_return;
        if (reachable) {
            sip->startWSIfNeeded();
            sip->sendWSAwakeStatus(1);
            co_await sip->registerIfNeeded();
        } else {
            print(QStringLiteral("565: httpQvPing FALSE for ") + sip->sip_server);
        }
    } catch (const std::exception &e) {
        print(QStringLiteral("565.1: ex=") + QString::fromUtf8(e.what()));
    }
}

} // namespace

// Starts one task per account and then awaits them all. QCoro tasks begin running when called, so
// the pings overlap and a slow server does not delay the start of the others.
QCoro::Task<void> Globals::registerAllSipsIfNeeded()
{
    if (sessionClosing)
        co_return;
    std::vector<QCoro::Task<void>> running;
    // Iterates over a copy, since a task runs at once up to its first suspension and the list may
    // change under the loop.
    for (const auto &sip : std::vector(sips)) {
        // An account whose join has left (dropped by the server while the list
        // was reloaded) is not brought back.
        if (!sip_joins.contains(sip->sip_server)) {
            print(QStringLiteral("565.2: no join holds ") + sip->sip_server);
            continue;
        }
        running.push_back(registerOne(sip));
    }
    for (auto &task : running)
        co_await std::move(task);
}

// Not a pure getter: when the selected account has no server, it first moves sipSelected to the
// selected join's first available account. If there is still no server, the result is empty.
QCoro::Task<std::optional<ExtensionModel>> Globals::getSelectedExten()
{
    if (sipSelected->sip_server.isEmpty() && !sips.empty()) {
        if (auto first = sipjoinSelected->getFirstAvailableExtension())
            sipSelected = first;
    }
    if (sipSelected->sip_server.isEmpty())
        co_return std::nullopt;
    co_return co_await sipjoinSelected->getExten(sipSelected->auth_user);
}

QCoro::Task<bool> Globals::showExtensions(std::shared_ptr<SipJoinModel> join)
{
    JoinSelect how;
    how.from = QStringLiteral("from _onTapShowExtensions 2145:");
    // Keeps the current sipSelected object when it is already the join's first available account.
    how.account = JoinSelect::Account::firstIfOther;
    how.loadExten = true;
    how.others = JoinSelect::Others::count;
    how.announce = false;
    co_return co_await joinAndSelect(std::move(join), std::move(how)) == JoinSelected::selected;
}

// Joins the server, checks the user there and then hands over to selectJoin(). The session is
// checked after each await, so a flow begun in one session does not change the selection of the
// next.
QCoro::Task<JoinSelected> Globals::joinAndSelect(std::shared_ptr<SipJoinModel> join, JoinSelect how)
{
    if (how.approve && join->status != JoinStatus::approved)
        join->status = JoinStatus::approved;
    const SessionGuard session("joinAndSelect()");
    // The counter belongs to the join. While a counting selection runs it is 1 or more, and a
    // giveWay selection of the same join ends as unusable; back at 0, the giveWay selection goes
    // through.
    const bool counted = how.others == JoinSelect::Others::count;
    if (counted)
        ++join->selectionsUnderWay;
    // Lowers the counter on every exit, exceptions included. The guard holds its own copy of the
    // pointer because join is moved into selectJoin() below, and the counter stays raised until
    // that call has finished.
    const auto done = qScopeGuard([join, counted] {
        if (counted)
            --join->selectionsUnderWay;
    });
    co_await join->join(how.from, false);
    if (session.changed())
        co_return JoinSelected::sessionChanged;
    if (!join->connected)
        co_return JoinSelected::unavailable;
    const bool usable = co_await join->getMyQvUserIfNeeded(false, false);
    if (session.changed())
        co_return JoinSelected::sessionChanged;
    if (!usable || (how.others == JoinSelect::Others::giveWay && join->selectionsUnderWay > 0))
        co_return JoinSelected::unusable;
    co_return co_await selectJoin(std::move(join), std::move(how));
}

QCoro::Task<JoinSelected> Globals::selectJoin(std::shared_ptr<SipJoinModel> join, JoinSelect how)
{
    const SessionGuard session("selectJoin()");
    // Set before anything is awaited, because getSelectedExten() reads it. It also stays set when
    // the named account is not found below.
    sipjoinSelected = join;
    std::shared_ptr<SipModel> account;
    switch (how.account) {
    case JoinSelect::Account::none:
        break;
    case JoinSelect::Account::first:
        account = join->getFirstAvailableExtension();
        break;
    // For the same account the pointer is cleared, which leaves sipSelected untouched further
    // down.
    case JoinSelect::Account::firstIfOther:
        account = join->getFirstAvailableExtension();
        if (account && sipSelected->sameAccount(*account))
            account = nullptr;
        break;
    case JoinSelect::Account::named:
        for (const auto &sip : sips) {
            // Both server and user must match: extension 101 can exist on two hosts, and only the
            // one on this join's host counts.
            if (sip->sip_server == join->hostname && sip->auth_user == how.extension) {
                account = sip;
                break;
            }
        }
        if (!account)
            co_return JoinSelected::noAccount;
        break;
    }
    if (account)
        sipSelected = account;
    if (how.loadExten) {
        std::optional<ExtensionModel> selected = co_await getSelectedExten();
        if (session.changed())
            co_return JoinSelected::sessionChanged;
        // Without a result an empty record is stored, so the extension of the previous selection
        // does not linger.
        selectedExten = selected ? std::move(*selected) : ExtensionModel();
    }
    // Saved only after join and account are both set, so that the stored pair belongs together.
    SipJoinModel::saveToPreferencesSelectedJoinAndExtensionIfNeeded();
    // With started, the joined message below can go out before the registrations finish; with
    // awaited, it follows them and is dropped if the session changed meanwhile.
    if (how.registration == JoinSelect::Registration::started) {
        detach(registerAllSipsIfNeeded(), QStringLiteral("registerAllSipsIfNeeded()"));
    } else if (how.registration == JoinSelect::Registration::awaited) {
        co_await registerAllSipsIfNeeded();
        if (session.changed())
            co_return JoinSelected::sessionChanged;
    }
    if (how.announce)
        app().homeStreamController.post(busMessage(BusAction::joined));
    co_return JoinSelected::selected;
}

// Selects without contacting the join. A null account changes the join alone: sipSelected stays,
// nothing is saved and no registration starts.
void Globals::selectJoinAndAccount(const std::shared_ptr<SipJoinModel> &join, const std::shared_ptr<SipModel> &account,
                                   bool registerAll)
{
    sipjoinSelected = join;
    if (!account)
        return;
    sipSelected = account;
    SipJoinModel::saveToPreferencesSelectedJoinAndExtensionIfNeeded();
    if (registerAll)
        detach(registerAllSipsIfNeeded(), QStringLiteral("registerAllSipsIfNeeded()"));
}

// Changes the selection in memory only; saving and registering are left to the caller.
void Globals::selectAccount(const std::shared_ptr<SipModel> &account)
{
    sipSelected = account;
}

void Globals::clearJoinSelection()
{
    // Replaced by the join from init() instead of null, since getSelectedExten() and
    // disconnectExtension() use the pointer without checking it.
    sipjoinSelected = SipJoinModel::init();
}

// Walks all joins and keeps the last approved one that has an available account. With A approved
// and usable, B approved without an account and C not approved, A is selected. If none qualifies,
// the selection stays as it is.
void Globals::selectLastApprovedJoin()
{
    std::shared_ptr<SipJoinModel> last;
    std::shared_ptr<SipModel> account;
    for (const auto &[host, join] : sip_joins) {
        if (join->status != JoinStatus::approved)
            continue;
        if (auto first = join->getFirstAvailableExtension()) {
            last = join;
            account = first;
        }
    }
    if (last)
        selectJoinAndAccount(last, account, false);
}

QCoro::Task<void> Globals::disconnectExtension(QString hostname)
{
    try {
        const std::shared_ptr<SipJoinModel> *held = sip_joins.find(hostname);
        if (!held)
            co_return;
        // The pointer from find() refers into sip_joins, which may change during the await; this
        // copy keeps the join itself alive.
        const std::shared_ptr<SipJoinModel> join = *held;
        const SessionGuard session("disconnectExtension()");
        co_await join->disconnect();
        if (session.changed())
            co_return;
        // Another join takes over only if the one that left was selected. The reload message is
        // posted in either case.
        if (hostname == sipjoinSelected->hostname)
            selectLastApprovedJoin();
        app().mainStreamController.post(busMessage(BusAction::reload));
    } catch (const std::exception &e) {
        print(QStringLiteral("400: EXCEPTION disconnectExtension() ex= ") + QString::fromUtf8(e.what()));
    }
}

// An empty optional means that the request failed or carried no data; an empty vector means that
// the account has no contacts. Callers should keep the two apart.
QCoro::Task<std::optional<std::vector<ContactPhoneModel>>> Globals::httpGetContactPhoneList()
{
    const Json result =
        co_await common::httpApi(QStringLiteral("myphone"), pbxRequest::apiBody("GET_CONTACTPHONELIST"));
    auto data = result.find("data");
    if (common::statusOf(result) != 200 || data == result.end() || data->is_null())
        co_return std::nullopt;
    // Data of another type throws to the awaiting caller instead of passing for an empty list.
    if (!data->is_array())
        throw JsonReadError("the contact list is not a list");
    std::vector<ContactPhoneModel> contacts;
    for (const Json &contact : *data)
        contacts.push_back(ContactPhoneModel::fromJson(contact));
    co_return contacts;
}

// True only for status 200; the rest of the answer is not looked at.
QCoro::Task<bool> Globals::httpUpsertContactPhone(ContactPhoneModel contact)
{
    const Json result = co_await common::httpApi(QStringLiteral("myphone"),
                                                 pbxRequest::apiBody("UPSERT_CONTACTPHONE", contact.toJson()));
    co_return common::statusOf(result) == 200;
}
