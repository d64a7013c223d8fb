/*
 * Plays the settings object of the desktop portal: it answers Read from a stored value, counts
 * those calls, and sends SettingChanged when a test changes the value.
 */
#include "tests/host/fake_portal.h"

#include <QDBusMessage>

namespace hosttest {

namespace {
const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
} // namespace

FakePortal::FakePortal(QDBusConnection bus) : _bus(std::move(bus)) {}

FakePortal::~FakePortal()
{
    _bus.unregisterObject(path);
    _bus.unregisterService(service);
}

bool FakePortal::serve()
{
    // The object goes first, so a client that sees the name appear can already call it. If that
    // fails, the name is not requested.
    return _bus.registerObject(path, this, QDBusConnection::ExportScriptableSlots) && _bus.registerService(service);
}

QDBusVariant FakePortal::Read(const QString &nameSpace, const QString &key)
{
    ++_reads;
    if (nameSpace != QLatin1String("org.freedesktop.appearance") || key != QLatin1String("color-scheme") ||
        !_value.isValid()) {
        sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                       QStringLiteral("Requested setting not found"));
        // The error reply has already been sent, so this empty value does not reach the caller.
        return {};
    }
    return QDBusVariant(QVariant::fromValue(QDBusVariant(_value)));
}

void FakePortal::changeColorScheme(const QVariant &value)
{
    _value = value;
    QDBusMessage signal = QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.portal.Settings"),
                                                     QStringLiteral("SettingChanged"));
    // Wrapped once here, while Read wraps the value twice.
    signal << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
           << QVariant::fromValue(QDBusVariant(value));
    _bus.send(signal);
}

} // namespace hosttest
