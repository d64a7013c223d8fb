#pragma once

#include "tests/joins/pbxFixture.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class SipJoinModel;
class SipModel;
class ZKNavigator;

namespace platform {
class FakeUrlLauncher;
}

namespace liststest {

// The simulator with its PBX servers (PbxFixture), a window holding the
// app's page stack, a fake URL launcher, and records of what the pages hand
// on: the calls asked of the SIP side, the snack bar's texts. The shared
// directory state, the picture cache and the hand-off are reset.
class ListsFixture final {
public:
    ListsFixture();
    ~ListsFixture();

    bool start();

    // A join of pbx under its host name, with the keys the central API hands
    // out and one account; selected when select is set.
    std::shared_ptr<SipJoinModel> addJoin(sim::PbxServer *pbx, bool select,
                                          const QString &status = QStringLiteral("APPROVED"));
    // Makes page the first route of a fresh page stack and shows it at a size.
    void show(QWidget *page, QSize size = QSize(800, 700));

    [[nodiscard]] QStringList problems() const;

    std::unique_ptr<jointest::PbxFixture> pbx;
    platform::FakeUrlLauncher *launcher = nullptr;
    QStringList calls;
    QStringList snacks;
    std::unique_ptr<QWidget> window;
    ZKNavigator *navigator = nullptr;
};

// Waits (spinning the event loop) until done() holds; false after timeout ms.
bool waitFor(const std::function<bool()> &done, int timeout = 8000);

// The values of one key in the deciphered requests of a type, as texts.
QStringList valuesOf(const sim::PbxServer &pbx, const QString &type, const char *key);

} // namespace liststest
