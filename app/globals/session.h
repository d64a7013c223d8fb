#pragma once

#include "base/json_read.h"
#include "platform/network/network_info.h"

#include <QString>
#include <QtGlobal>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <vector>

class DeviceModel;
class LoginModel;
class SessionModel;

// Session, device and login: the sign-in, the stored session, the logout.
namespace Globals {

extern std::shared_ptr<DeviceModel> &device;
extern std::shared_ptr<SessionModel> &session;
extern LoginModel &login;
// The sign-in answer's scan list.
extern std::vector<int> &ble_scans;

// Opens the preferences, gives the device its id and restores the stored
// session (or an empty one bound to the device). Never fails.
[[nodiscard]] QCoro::Task<void> initApp();
// The password sign-in request: {"statusCode", "data"}; {"statusCode": 500,
// "error"} on a failure (no whole answer within common::httpApiTimeout is
// one); {"statusCode": 500} offline. Nothing of it is printed.
[[nodiscard]] QCoro::Task<Json> authenticate(QString username, QString password, QString email);
// The "ble_scans" list of a sign-in answer when it has one (JsonReadError
// when it is not a list of integers), and its console line "Hex list: [...]".
std::optional<std::vector<int>> bleScansOf(const Json &answer);
QString hexList(const std::vector<int> &values);
// The steps of a session as the screens take them. The name and password
// the sign-in form shows next (the sign-in page keeps no email as a name).
void noteSignInForm(const QString &username, const QString &password);
// A successful sign-in's values become the process's: the default join and
// the scan list when the answer has them (the list's "Hex list" line), the
// session saved and held, the login marked signed in, and a new login
// token saved when the answer has one that differs.
[[nodiscard]] QCoro::Task<void> beginSession(std::shared_ptr<SessionModel> session,
                                             std::optional<QString> defaultJoinHostname,
                                             std::optional<std::vector<int>> scans, std::optional<QString> loginToken);
// The renewed stored session (an empty one when none came) becomes the
// session, bound to the device, saved.
[[nodiscard]] QCoro::Task<void> adoptRenewedSession(std::shared_ptr<SessionModel> renewed);
void noteConnectivity(platform::ConnectivityResult result);
// A logout after its first step: the server told, the preferences
// cleared, the session reset and the login forgotten but for its name,
// then the last step (endLogout).
[[nodiscard]] QCoro::Task<void> endSession();
// The account action "LOGOUT", then an empty session. Offline or when the
// request fails, only the server call is skipped: the session still ends.
[[nodiscard]] QCoro::Task<void> httpLogout();
// Back to the state without joins: no account (each one left), no selected
// account, no joins, an empty selected join and extension, and an empty
// session bound to the device, saved. The call maps and the login stay.
[[nodiscard]] QCoro::Task<void> resetSession();
// Counts the sessions of this run; a logout starts the next. Work that
// awaits takes it at its start and drops what it would change once it
// differs: a join answering after a logout must not bring the previous
// user's accounts back.
extern quint64 &sessionGeneration;
// True from the first step of a logout to its end: the session is ending,
// and nothing of it (a join, a key fetch, a registration) may start, nor
// go on past its next await.
extern bool &sessionClosing;
[[nodiscard]] inline bool sessionChangedSince(quint64 generation)
{
    return generation != sessionGeneration || sessionClosing;
}
// Ends the session's accounts: a new session generation, every account
// (the selected one too) leaves (SipModel::leave), none is listed and none
// is selected.
void leaveAllSips();
// Logout's first and last steps. The first closes the session (see
// sessionClosing) and ends its accounts; the last ends whatever account
// came up meanwhile, starts the next generation and opens the way for the
// next sign-in.
void beginLogout();
void endLogout();

// ---- push messages and the incoming-call bridge ----
extern bool &callkeepSetupDone;
// Loads the stored session, or makes an empty one, when none is held.
[[nodiscard]] QCoro::Task<void> createSessionINeeded();
// Reports an incoming call to the central API as acknowledged.
[[nodiscard]] QCoro::Task<void> httpUpdateCallKeepAckedOrReject(QString uuid);

} // namespace Globals

// Renews the stored session with the account action "AUTH_WITH_SAVED_SESSION".
// Gives the new session (saved, not yet made Globals::session), or none when
// offline or when no session id is held; raises "818: Login failed!" when the
// server refuses.
[[nodiscard]] QCoro::Task<std::shared_ptr<SessionModel>> authenticateWithSavedSession();
