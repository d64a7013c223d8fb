#pragma once

#include "base/host_interface.h"

#include <QCoro/QCoroTask>

#include <chrono>

class QWidget;

// The app's entry. It returns at once with the view the host's window
// embeds; the app-start call runs, and then the app root MyApp fills the
// view. The host's command line does not reach it.
QWidget *appMain();

// The app library's entry as the program calls it (base/host_interface.h):
// the program's arguments, which nothing in the app reads, then the app's
// own services and appMain's view.
QUORVEL_APP_ENTRY QWidget *quorvelAppEntry(int argc, const char *const *argv);

// The app's side of the close: ends every call and unregisters every account,
// waiting at most shutdownLimit for the answers, then returns. appMain runs it
// when the event loop is about to end; a second call does nothing.
void appShutdown();
inline std::chrono::milliseconds shutdownLimit{2000};

// The app-start call: the booking switches and the welcome title. Never fails.
[[nodiscard]] QCoro::Task<void> _loadAppInit();

// The app-start call's time-out: 8 s. Tests shorten it.
extern std::chrono::milliseconds &appStartTimeout;

// The "User-Agent" of the app-start call.
inline constexpr const char *appStartUserAgent = "Quorvel/1.0 (Qt)";

// The cloud start-up step, which this platform skips.
class FirebaseStubInitializer final {
public:
    [[nodiscard]] static QCoro::Task<void> init();
};
