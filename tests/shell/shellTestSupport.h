#pragma once

#include "app/callWindows.h"
#include "app/globals/broadcast_stream.h"

#include <QMap>
#include <QStringList>

#include <memory>
#include <vector>

class HomePageWidget;
class QWidget;
class SipJoinModel;
class SipModel;
class ZKNavigator;

namespace platform {
class FakeKeepAwake;
class FakeWebViewFactory;
class FakePermissions;
class FakeWindowManager;
class FakeAppLifecycle;
} // namespace platform

namespace shelltest {

// A fresh process state (Globals::resetForTests()) in which a user is
// signed in, with no joins, no accounts and no selection.
void signedIn();
// The same user signed in, on the process state as it is.
void signIn();

// A new shell as the root page shows it: the page of a 1000 x 800 navigator
// (which owns it) bound as the app's one page stack, shown.
HomePageWidget *showShell(std::unique_ptr<ZKNavigator> &navigator);

// A join of host in Globals::sip_joins with accounts of the given extensions.
std::shared_ptr<SipJoinModel> addJoin(const QString &host, const QStringList &extensions, bool connected = true,
                                      const QString &status = QStringLiteral("APPROVED"));
// Makes the join and its first account the selection.
void select(const std::shared_ptr<SipJoinModel> &join, const QString &extension = {});
std::shared_ptr<SipModel> account(const QString &host, const QString &extension);

// The hosted directory finds a test's PBX unreachable and marks its join
// "DISCONNECTED"; the hosted joins page may then drop it from the selection.
// Tests of other things wait until both have happened and select the join,
// approved, again. False when the join is not marked within 20 s.
[[nodiscard]] bool settleUnreachableJoin(HomePageWidget *shell, const std::shared_ptr<SipJoinModel> &join);

// The icon-only controls shown in a view (an icon button, a round button
// without a title, a tap target holding no text) that have no tooltip, on
// themselves or on the widget that holds them: each by its object name, or
// its class when it has none. examined, when given, counts the icon-only
// controls looked at.
[[nodiscard]] QStringList iconControlsWithoutWords(QWidget *view, int *examined = nullptr);

// Records every text posted on the twelve streams, by stream name.
class StreamLog final {
public:
    StreamLog();
    [[nodiscard]] QStringList on(const QString &stream) const { return _texts.value(stream); }
    [[nodiscard]] QStringList all() const;
    void clear() { _texts.clear(); }

private:
    QMap<QString, QStringList> _texts;
    std::vector<BroadcastStream::Subscription> _subscriptions;
};

// Call windows that only write down what the shell asked of them.
class FakeCallWindows final : public CallWindows {
public:
    void openOutgoing(const QString &uuid, const QString &sipServer, const QString &sipAuthUser,
                      const QString &callId) override;
    void openIncoming(const QString &uuid) override;
    void minimize(const QString &uuid) override;
    void maximize(const QString &uuid) override;
    void remove(const QString &uuid) override;
    QCoro::Task<void> startAttendedTransfer(QString uuid, QString target) override;
    void redial() override;
    void layOut() override { ++layOuts; }

    QStringList calls;
    int layOuts = 0;
    // Set by the last fake made.
    static inline FakeCallWindows *last = nullptr;
};

// Makes the shells of the test use FakeCallWindows.
void useFakeCallWindows();

// Registers the fakes a shell needs (web views, permissions, window,
// lifecycle, call windows) and points the picture server, and the central API
// unless a simulator was set up first, at a closed port.
struct Fakes {
    platform::FakeWebViewFactory *web = nullptr;
    platform::FakePermissions *permissions = nullptr;
    platform::FakeWindowManager *window = nullptr;
    platform::FakeAppLifecycle *lifecycle = nullptr;
    platform::FakeKeepAwake *keepAwake = nullptr; // useFakePlatformForAStart() only
};
Fakes useFakePlatform();
// The same for a shell whose start step runs (against a simulator): a fake
// keep-awake too, the start step 50 ms after the shell shows, and no
// re-registration within a test.
Fakes useFakePlatformForAStart();

// The snack bar's texts while it lives; the bar is closed at its end. The
// hosted directory and call-records pages find the tests' PBX hosts
// unreachable and say so; those texts are theirs, not the shell's, and are
// left out.
class SnackLog final {
public:
    SnackLog();
    ~SnackLog();
    QStringList texts;

private:
    QMetaObject::Connection _connection;
};

} // namespace shelltest
