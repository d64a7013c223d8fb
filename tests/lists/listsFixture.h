#pragma once

#include "tests/joins/pbxFixture.h"
#include "tests/sipaccounts/sipFixture.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class SipJoinModel;
class SipModel;
class ZKNavigator;

namespace platform {
class FakeAppLifecycle;
class FakeUrlLauncher;
} // namespace platform

namespace liststest {

// The SIP accounts' fixture (the simulator with two PBX servers and their app
// WebSockets, fake SIP agents that record the calls placed, a signed-in
// session), a window holding the app's page stack, a fake URL launcher, a
// lifecycle the test drives, and the snack bar's texts. The shared directory
// state and the picture cache start empty.
class ListsFixture final {
public:
    ListsFixture();
    ~ListsFixture();

    bool start();

    // A join of pbx under its host name, with the keys the central API hands
    // out and its first account, registered; selected when select is set.
    std::shared_ptr<SipJoinModel> addJoin(sim::PbxServer *pbx, bool select,
                                          const QString &status = QStringLiteral("APPROVED"));
    // Makes page the first route of a fresh page stack and shows it at a size.
    void show(QWidget *page, QSize size = QSize(800, 700));

    // Every call the fake agents placed, in order of the accounts, as
    // "<server>/<extension> <target> audio|video".
    [[nodiscard]] QStringList calls() const;

    [[nodiscard]] QStringList problems() const;

    // Ann's account on the central API ("ann-password"), the fixture's
    // session issued to it, and the account editor's sample record of it.
    void addCentralAccount();

    std::unique_ptr<siptest::SipFixture> sip;
    jointest::PbxFixture *pbx = nullptr;
    platform::FakeUrlLauncher *launcher = nullptr;
    platform::FakeAppLifecycle *lifecycle = nullptr;
    QStringList snacks;
    std::unique_ptr<QWidget> window;
    ZKNavigator *navigator = nullptr;

private:
    QMetaObject::Connection _snackConnection;
};

// Waits (spinning the event loop) until done() holds; false after timeout ms.
bool waitFor(const std::function<bool()> &done, int timeout = 8000);

// The values of one key in the deciphered requests of a type, as texts.
QStringList valuesOf(const sim::PbxServer &pbx, const QString &type, const char *key);

} // namespace liststest
