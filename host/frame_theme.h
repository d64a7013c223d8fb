#pragma once

#include <QDBusAbstractInterface>
#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QPointer>

#include <optional>

class QWidget;

// The desktop portal's settings as the frame theme reads them.
class PortalSettings final : public QDBusAbstractInterface {
    Q_OBJECT
public:
    explicit PortalSettings(const QDBusConnection &bus, QObject *parent = nullptr);

Q_SIGNALS:
    void SettingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value);
};

// The light or dark look of the window's frame, following the desktop's
// colour scheme: the portal's "org.freedesktop.appearance" "color-scheme",
// 1 dark, anything else light; without a portal or that key, the frame keeps
// the look it has. The app's own colours do not follow it. A window made anew
// (the first web page turns it into one composed through OpenGL) gets the
// look again.
class FrameTheme final : public QObject {
    Q_OBJECT
public:
    FrameTheme(QWidget *window, const QDBusConnection &bus, QObject *parent = nullptr);

    // Reads the colour scheme, and again on every change the portal reports.
    void start();

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void apply(const QVariant &value);

    QPointer<QWidget> _window;
    PortalSettings *_portal;
    std::optional<bool> _dark;
};

// Sets the frame hint of the window to the dark or light variant, where the
// windowing system has one (X11); elsewhere nothing.
void setFrameThemeHint(QWidget *window, bool dark);
