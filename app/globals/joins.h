#pragma once

#include "base/ordered_map.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <vector>

class ExtensionModel;
class SipJoinModel;
class SipModel;

// How Globals::joinAndSelect selects a join.
struct JoinSelect {
    // Which account goes with the join: none (the selected one stays), the
    // join's first, its first unless the selected one is that account, or the
    // one with `extension` as its auth_user on the join's host.
    enum class Account { none, first, firstIfOther, named };
    // How the selection waits for other selections of the same join.
    enum class Others {
        ignore,
        count,   // counts as one under way, so that the shell's own selection gives way
        giveWay, // gives way (selects nothing) when one is under way once the user is fetched
    };
    enum class Registration { none, started, awaited };

    QString from; // the join's console tag
    Account account = Account::first;
    QString extension = {};
    bool approve = true;    // the join is marked APPROVED before it is joined
    bool loadExten = false; // the account's directory record becomes selectedExten
    Others others = Others::ignore;
    Registration registration = Registration::started;
    bool announce = true; // "joined" on the home stream once selected
};

// How Globals::joinAndSelect ended.
enum class JoinSelected {
    selected,
    sessionChanged, // the session ended or changed on the way: nothing more happened
    unavailable,    // the join is not connected
    unusable,       // the own user could not be fetched, or another selection took over
    noAccount,      // the named account is not listed: the join is selected, nothing saved
};

// PBX joins, their SIP accounts and the selection of both.
namespace Globals {

// Joins by host name, in the central API's order.
extern OrderedMap<QString, std::shared_ptr<SipJoinModel>> &sip_joins;
extern std::shared_ptr<SipJoinModel> &sipjoinSelected;
// The directory record of the selected account; unset until first written.
extern std::optional<ExtensionModel> &selectedExten;
// The SIP accounts of all joins; an account belongs to the join of its sip_server.
extern std::vector<std::shared_ptr<SipModel>> &sips;
extern std::shared_ptr<SipModel> &sipSelected;

// Pings every account's server, starts its app WebSocket, reports the app
// awake and registers it; all at once, done when the slowest is done.
[[nodiscard]] QCoro::Task<void> registerAllSipsIfNeeded();
// The directory record of the selected account, or none.
[[nodiscard]] QCoro::Task<std::optional<ExtensionModel>> getSelectedExten();
// Joins and selects a join; true when it could be joined and selected.
[[nodiscard]] QCoro::Task<bool> showExtensions(std::shared_ptr<SipJoinModel> join);
// The one way to select a join: join it, fetch the own user there, select
// the join and an account, save the selection, register, announce. Every
// step after an await goes on only in the session it started in.
[[nodiscard]] QCoro::Task<JoinSelected> joinAndSelect(std::shared_ptr<SipJoinModel> join, JoinSelect how);
// The selection steps of joinAndSelect for a join that needs no joining
// (how.from, how.approve and how.others do not apply).
[[nodiscard]] QCoro::Task<JoinSelected> selectJoin(std::shared_ptr<SipJoinModel> join, JoinSelect how);
// Selects the join; with an account, selects it too, saves the selection
// and, with registerAll, registers every account without waiting.
void selectJoinAndAccount(const std::shared_ptr<SipJoinModel> &join, const std::shared_ptr<SipModel> &account,
                          bool registerAll);
// The last approved join that has an account is selected with its first
// account; with none, the selection stays.
void selectLastApprovedJoin();
// Selects the account alone, as the user's pick in the shell: nothing is
// saved or registered, the join follows when the shell rebuilds.
void selectAccount(const std::shared_ptr<SipModel> &account);
// No join is selected.
void clearJoinSelection();
[[nodiscard]] QCoro::Task<void> disconnectExtension(QString hostname);

} // namespace Globals
