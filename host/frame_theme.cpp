#include "host/frame_theme.h"

#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QEvent>
#include <QWidget>

#include <optional>

namespace {

const QString appearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

// The portal wraps the value in variants (once or twice, by its version).
QVariant unwrapped(QVariant value)
{
    for (int depth = 0; depth < 4 && value.metaType() == QMetaType::fromType<QDBusVariant>(); ++depth)
        value = value.value<QDBusVariant>().variant();
    return value;
}

// The colour scheme as a number; a value of another type is no scheme.
std::optional<qint64> schemeNumber(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::Short:
    case QMetaType::UInt:
    case QMetaType::Int:
    case QMetaType::ULongLong:
    case QMetaType::LongLong:
        return value.toLongLong();
    default:
        return std::nullopt;
    }
}

} // namespace

PortalSettings::PortalSettings(const QDBusConnection &bus, QObject *parent)
    : QDBusAbstractInterface(QStringLiteral("org.freedesktop.portal.Desktop"),
                             QStringLiteral("/org/freedesktop/portal/desktop"), "org.freedesktop.portal.Settings", bus,
                             parent)
{
    // QtDBus matches the bus signal to SettingChanged by its parameters' type
    // names, which it knows only for registered types.
    qRegisterMetaType<QDBusVariant>();
    // A portal that does not answer leaves the frame as it is; the window never waits.
    setTimeout(5000);
}

FrameTheme::FrameTheme(QWidget *window, const QDBusConnection &bus, QObject *parent)
    : QObject(parent), _window(window), _portal(new PortalSettings(bus, this))
{
    if (_window)
        _window->installEventFilter(this);
}

bool FrameTheme::eventFilter(QObject *watched, QEvent *event)
{
    // Only once the new native window stands: asking for an id in between
    // would make one.
    if (watched == _window && event->type() == QEvent::WinIdChange && _dark && _window->internalWinId() != 0)
        setFrameThemeHint(_window, *_dark);
    return false;
}

void FrameTheme::start()
{
    if (!_portal->connection().isConnected())
        return;
    connect(_portal, &PortalSettings::SettingChanged, this,
            [this](const QString &nameSpace, const QString &key, const QDBusVariant &value) {
                if (nameSpace == appearanceNamespace && key == colorSchemeKey)
                    apply(value.variant());
            });
    auto *watcher = new QDBusPendingCallWatcher(
        _portal->asyncCall(QStringLiteral("Read"), appearanceNamespace, colorSchemeKey), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *watcher;
        if (reply.isError())
            return;
        apply(reply.value().variant());
    });
}

void FrameTheme::apply(const QVariant &value)
{
    const std::optional<qint64> scheme = schemeNumber(unwrapped(value));
    if (!scheme || !_window)
        return;
    _dark = *scheme == 1;
    setFrameThemeHint(_window, *_dark);
}
