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
#include "app/models/sip/pbxRequest.h"
#include "base/async.h"
#include "base/console.h"

#include <QScopeGuard>

namespace {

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

QCoro::Task<void> Globals::registerAllSipsIfNeeded()
{
    if (sessionClosing)
        co_return;
    std::vector<QCoro::Task<void>> running;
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
    if (join->status != QLatin1String("APPROVED"))
        join->status = QStringLiteral("APPROVED");
    const quint64 generation = sessionGeneration;
    ++join->selectionsUnderWay;
    const auto done = qScopeGuard([join] { --join->selectionsUnderWay; });
    co_await join->join(QStringLiteral("from _onTapShowExtensions 2145:"), false);
    if (sessionChangedSince(generation) || !join->connected)
        co_return false;
    const bool usable = co_await join->getMyQvUserIfNeeded(false, false);
    if (sessionChangedSince(generation) || !usable)
        co_return false;
    sipjoinSelected = join;
    if (auto first = join->getFirstAvailableExtension()) {
        if (!sipSelected->sameAccount(*first))
            sipSelected = first;
    }
    std::optional<ExtensionModel> selected = co_await getSelectedExten();
    if (sessionChangedSince(generation))
        co_return false;
    selectedExten = selected ? std::move(*selected) : ExtensionModel();
    SipJoinModel::saveToPreferencesSelectedJoinAndExtensionIfNeeded();
    detach(registerAllSipsIfNeeded(), QStringLiteral("registerAllSipsIfNeeded()"));
    co_return true;
}

QCoro::Task<void> Globals::disconnectExtension(QString hostname)
{
    try {
        const std::shared_ptr<SipJoinModel> *held = sip_joins.find(hostname);
        if (!held)
            co_return;
        const std::shared_ptr<SipJoinModel> join = *held;
        const quint64 generation = sessionGeneration;
        co_await join->disconnect();
        if (sessionChangedSince(generation))
            co_return;
        if (hostname == sipjoinSelected->hostname) {
            for (const auto &[host, other] : sip_joins) {
                if (other->status != QLatin1String("APPROVED"))
                    continue;
                if (auto account = other->getFirstAvailableExtension()) {
                    sipSelected = account;
                    sipjoinSelected = other;
                    SipJoinModel::saveToPreferencesSelectedJoinAndExtensionIfNeeded();
                }
            }
        }
        app().mainStreamController.post(busMessage(BusAction::reload));
    } catch (const std::exception &e) {
        print(QStringLiteral("400: EXCEPTION disconnectExtension() ex= ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<std::optional<std::vector<ContactPhoneModel>>> Globals::httpGetContactPhoneList()
{
    const Json result =
        co_await common::httpApi(QStringLiteral("myphone"), pbxRequest::apiBody("GET_CONTACTPHONELIST"));
    auto data = result.find("data");
    if (common::statusOf(result) != 200 || data == result.end() || data->is_null())
        co_return std::nullopt;
    if (!data->is_array())
        throw JsonReadError("the contact list is not a list");
    std::vector<ContactPhoneModel> contacts;
    for (const Json &contact : *data)
        contacts.push_back(ContactPhoneModel::fromJson(contact));
    co_return contacts;
}

QCoro::Task<bool> Globals::httpUpsertContactPhone(ContactPhoneModel contact)
{
    const Json result = co_await common::httpApi(QStringLiteral("myphone"),
                                                 pbxRequest::apiBody("UPSERT_CONTACTPHONE", contact.toJson()));
    co_return common::statusOf(result) == 200;
}
