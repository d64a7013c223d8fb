#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <memory>

namespace testsupport {

// A D-Bus daemon of the test's own, in a fresh private folder (HOME,
// XDG_RUNTIME_DIR and the XDG config and data folders of its children live
// there too), optionally with an unlocked keyring serving the Secret Service.
// Every process it starts is stopped by its destructor.
class PrivateBus final {
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    // Starts the bus daemon; false (with error()) when it cannot.
    [[nodiscard]] bool start();
    // Starts gnome-keyring-daemon's secrets component on this bus, unlocked
    // with a password on its standard input, and waits until it serves.
    [[nodiscard]] bool startKeyring();

    [[nodiscard]] QString address() const { return _address; }
    [[nodiscard]] QString folder() const { return _dir.path(); }
    [[nodiscard]] QString configFolder() const;
    [[nodiscard]] QString error() const { return _error; }

    // The environment for a child of this bus: its address as the session
    // bus, the private folders, and no display (nothing may reach a desktop).
    [[nodiscard]] QProcessEnvironment childEnvironment() const;

    // A connection of this process to the bus under its own name.
    [[nodiscard]] QDBusConnection connect(const QString &connectionName) const;

    // Waits (running the event loop) until a name has an owner on the bus.
    [[nodiscard]] bool waitForName(const QString &name, std::chrono::milliseconds timeout) const;

    // True when the programs a private bus (and keyring) need are installed.
    [[nodiscard]] static bool busInstalled();
    [[nodiscard]] static bool keyringInstalled();

    // An environment with no session bus and no display at all, with its
    // private folders under the given one.
    [[nodiscard]] static QProcessEnvironment environmentWithoutBus(const QString &folder);

private:
    QTemporaryDir _dir;
    std::unique_ptr<QProcess> _daemon;
    std::unique_ptr<QProcess> _keyring;
    QString _address;
    QString _error;
    mutable QStringList _connections;
};

// Makes a child that is about to start end when this test process ends, even
// when the test is killed before it can stop it.
void endWithParent(QProcess &process);

// Stops a child process: SIGTERM, then SIGKILL if it does not end soon.
void stopProcess(QProcess &process);

} // namespace testsupport
