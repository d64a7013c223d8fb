#include "fake_dbus_services.h"

bool FakeNetworkManager::handleMessage(const QDBusMessage &message, const QDBusConnection &connection)
{
    QDBusMessage reply;
    if (message.path() == refuseAt) {
        reply = message.createErrorReply(QDBusError::AccessDenied, QStringLiteral("not allowed"));
    } else if (message.path() == root() && message.member() == QLatin1String("GetDevices")) {
        reply = message.createReply(QVariant::fromValue(devices));
    } else if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties") &&
               message.member() == QLatin1String("GetAll")) {
        const auto object = objects.constFind(message.path());
        const QString interface = message.arguments().value(0).toString();
        if (object == objects.cend() || !object->contains(interface))
            reply = message.createErrorReply(QDBusError::UnknownObject, message.path());
        else
            reply = message.createReply(QVariant(object->value(interface)));
    } else {
        reply = message.createErrorReply(QDBusError::UnknownMethod, message.member());
    }
    connection.send(reply);
    return true;
}

bool FakeScreenSaver::handleMessage(const QDBusMessage &message, const QDBusConnection &connection)
{
    if (message.interface() != QLatin1String("org.freedesktop.ScreenSaver"))
        return false;
    if (message.member() == QLatin1String("Inhibit")) {
        ++inhibits;
        applications << message.arguments().value(0).toString();
        connection.send(message.createReply(QVariant::fromValue(uint(1000 + inhibits))));
        return true;
    }
    if (message.member() == QLatin1String("UnInhibit")) {
        ++uninhibits;
        connection.send(message.createReply());
        return true;
    }
    return false;
}
