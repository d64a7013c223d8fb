#include "platform/network/system_network.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QList>

namespace platform {

struct SystemKeepAwake::Private {
    QObject context;
    // Never handed back: the inhibit holds until the process (and with it its
    // session-bus connection) ends.
    QList<uint> cookies;
};

SystemKeepAwake::SystemKeepAwake() : d(std::make_unique<Private>()) {}
SystemKeepAwake::~SystemKeepAwake() = default;

void SystemKeepAwake::preventSleep()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage inhibit = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
        QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("Inhibit"));
    inhibit << QStringLiteral("Quorvel") << QStringLiteral("Waiting for incoming calls");
    // Asked without waiting: a desktop without the service answers with an
    // error or not at all, and neither may hold up the caller.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(inhibit, 5000), &d->context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &d->context,
                     [p = d.get()](QDBusPendingCallWatcher *done) {
                         const QDBusPendingReply<uint> reply = *done;
                         if (reply.isValid())
                             p->cookies.append(reply.value());
                         done->deleteLater();
                     });
}

} // namespace platform
