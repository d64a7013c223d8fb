#pragma once

#include "app/globals/broadcast_stream.h"
#include "app/widgets/login/loginPage2.h"
#include "app/zeph_kit_core/helper/navigation_service.h"
#include "base/json_read.h"

#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class QLineEdit;
class QPushButton;

namespace console {
class Capture;
}
namespace platform {
class FakeConnectivity;
class FakePreferences;
class FakeUrlLauncher;
} // namespace platform
namespace sim {
class Simulator;
}

namespace signintest {

// What a sign-in test stands on: a simulator over real TLS with the client's
// settings pointing at it, fake platform services (preferences, connectivity,
// URL launcher), the app's navigator with a fresh sign-in page as its home,
// and records of every snack and main-stream message. Every text the run
// printed or logged is kept for the secrets scan.
class Fixture final {
public:
    Fixture();
    ~Fixture();

    // Per test: a fresh simulator, fresh globals and a fresh page.
    void start();
    void stop();

    sim::Simulator &sim() { return *_sim; }
    LoginPage2 *page() const { return _page; }
    ZKNavigator *navigator() const { return _navigator; }
    platform::FakePreferences *prefs() const { return _prefs; }
    platform::FakeConnectivity *connectivity() const { return _connectivity; }
    platform::FakeUrlLauncher *launcher() const { return _launcher; }

    QLineEdit *edit(const char *name) const;
    QPushButton *button(const char *name) const;
    void type(const char *name, const QString &text) const;
    void click(const char *name) const;

    QStringList snacks;
    QStringList mainMessages;
    // Every console line since this test began.
    [[nodiscard]] QStringList printed() const;
    // Secrets the run used; scan() fails on any of them in the console, the log or a snack.
    QStringList secrets;
    [[nodiscard]] QString scan() const;

    // Requests the central API's account service received, as JSON bodies.
    [[nodiscard]] std::vector<Json> accountRequests(const QString &action = {}) const;

private:
    std::unique_ptr<console::Capture> _capture;
    std::unique_ptr<sim::Simulator> _sim;
    // One window for the whole test case: a top-level window deleted under
    // the pointer trips the toolkit's enter/leave tracking.
    std::unique_ptr<QWidget> _window;
    qsizetype _printedAtStart = 0;
    QTemporaryDir _stateDir;
    QPointer<ZKNavigator> _navigator;
    QPointer<LoginPage2> _page;
    platform::FakePreferences *_prefs = nullptr;
    platform::FakeConnectivity *_connectivity = nullptr;
    platform::FakeUrlLauncher *_launcher = nullptr;
    BroadcastStream::Subscription _main;
    QStringList _allSnacks;
};

} // namespace signintest
