#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QMap>
#include <QStringList>
#include <QVariantMap>

// A NetworkManager that serves GetDevices and Properties.GetAll from tables.
class FakeNetworkManager final : public QDBusVirtualObject {
public:
    static QString root() { return QStringLiteral("/org/freedesktop/NetworkManager"); }

    QList<QDBusObjectPath> devices;
    QMap<QString, QMap<QString, QVariantMap>> objects; // path -> interface -> properties
    QString refuseAt;                                  // every call to this path is refused

    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;
};

// An org.freedesktop.ScreenSaver that counts what it is asked.
class FakeScreenSaver final : public QDBusVirtualObject {
public:
    int inhibits = 0;
    int uninhibits = 0;
    QStringList applications;

    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;
};
