/*
 * Gives session tests a known platform and a small search helper for captured lines. Installing
 * creates new fakes, hands ownership of them to the platform layer through its setters, and
 * returns plain pointers with which a test can script and inspect them. Those pointers own
 * nothing, so a test should install before the code under test asks for a service, and take new
 * pointers after each install.
 */
#pragma once

#include "app/globals/globals.h"
#include "app/models/deviceModel.h"
#include "app/models/loginModel.h"
#include "app/models/sessionModel.h"
#include "platform/callbridge/fake_call_bridge.h"
#include "platform/network/fake_network.h"
#include "platform/prefs/fake_preferences.h"
#include "platform/push/fake_push.h"

#include <QStringList>

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>
#include <utility>

namespace sessiontest {

// A fresh fake of every platform service the session code uses, registered.
struct FakePlatform {
    platform::FakePreferences *prefs = nullptr;
    platform::FakeConnectivity *net = nullptr;
    platform::FakePushClient *push = nullptr;
    platform::FakeCallBridge *bridge = nullptr;

    static FakePlatform install()
    {
        FakePlatform f;
        auto prefs = std::make_unique<platform::FakePreferences>();
        // The pointer is read before the move, since the unique_ptr is null afterwards.
        f.prefs = prefs.get();
        platform::setPreferences(std::move(prefs));
        auto net = std::make_unique<platform::FakeConnectivity>();
        f.net = net.get();
        platform::setConnectivity(std::move(net));
        auto push = std::make_unique<platform::FakePushClient>();
        f.push = push.get();
        platform::setPushClient(std::move(push));
        auto bridge = std::make_unique<platform::FakeCallBridge>();
        f.bridge = bridge.get();
        platform::setCallBridge(std::move(bridge));
        return f;
    }
};

// The first line at or after from that holds fragment, or -1.
inline int indexOf(const QStringList &lines, const QString &fragment, int from = 0)
{
    for (int i = from; i < lines.size(); ++i) {
        if (lines.at(i).contains(fragment))
            return i;
    }
    return -1;
}

} // namespace sessiontest
