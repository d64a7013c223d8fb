#pragma once

#include "base/json_read.h"
#include "base/ordered_map.h"
#include "platform/network/network_info.h"
#include "platform/prefs/preferences.h"

#include <QDateTime>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class ImgCheckTimer;
class WifiModel;
struct GlobalsState;

// The process-wide state of the app, split by concern over app/globals/:
// bus.h, process.h (this), session.h, joins.h, directory.h, calls.h and
// booking.h; globals.h includes them all. Each mutable value names a field
// of the one GlobalsState (app/globals/globals_state.h), so resetForTests()
// gives them all their start values at once.
namespace Globals {

// The process state behind every mutable value of Globals (timings included).
GlobalsState &state();
// A fresh process state for the next test: every value of Globals (and the
// shell's, and the timings) back to its start value, the session generation
// moved on so that work still running from before drops what it would
// change. Every static that registered with processReset
// (base/process_reset.h) comes back too, the platform registries among
// them, so a test installs its fakes after the reset. Work started with
// processReset::detachAwaited ends first. The bus and its listeners stay:
// they belong to the pages that subscribed.
void resetForTests();

// The preferences handle: none until initApp; saving is skipped while none.
extern platform::Preferences *&prefs;
// Last connectivity result; unset until the start sequence's first check.
extern std::optional<platform::ConnectivityResult> &connectivityResult;
[[nodiscard]] inline bool isOffline()
{
    return connectivityResult && *connectivityResult == platform::ConnectivityResult::none;
}

// App-start switches: false and usable texts until the app-start answer sets them.
extern bool &bookingEnabled;
extern bool &bookingUseApp;
extern QString &bookingUrl;
extern QString &introTitle;
extern QString &defaultJoinHostname;

// ---- network information, picture fetch ----
extern WifiModel &wifi_info;
extern OrderedMap<QString, std::shared_ptr<ImgCheckTimer>> &_debounceTimers;
extern OrderedMap<QString, QDateTime> &_lastFailedFetch;

// Schedules the network lookup on the next turn and returns at once.
void getNetworkInfo();
// The same lookup, awaited.
[[nodiscard]] QCoro::Task<void> getNetworkInfoFuture();
// The address when a picture can be loaded from it, else none; one request
// per address per 500 ms burst, none for 10 minutes after a failure.
[[nodiscard]] QCoro::Task<std::optional<QString>> getImgUrl(QString url);

// ---- small utilities ----
bool toBool(const Json &value);
bool toBool(const QString &value);
Json dbugFormat(const QString &id, const QString &message, const QString &uuid);
QString displayBadgeIntToString(qint64 count);
[[nodiscard]] QCoro::Task<void> handleDisplaySearchExtension();

} // namespace Globals
