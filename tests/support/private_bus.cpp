/*
 * Runs a D-Bus session daemon, and on request a keyring daemon, inside a temporary folder with an
 * environment cut off from the user's desktop. start() must succeed first, because it reads the
 * bus address that childEnvironment(), connect() and startKeyring() depend on. A step that fails
 * returns false and, in the two start methods, leaves its reason in _error. The destructor takes
 * things down in reverse: connections, keyring, bus.
 */
#include "tests/support/private_bus.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThread>
#include <QUuid>

#include <csignal>
#include <sys/prctl.h>

namespace testsupport {

namespace {

void makePrivateFolders(const QString &base)
{
    QDir().mkpath(base + QStringLiteral("/home"));
    QDir().mkpath(base + QStringLiteral("/config"));
    QDir().mkpath(base + QStringLiteral("/data"));
    QDir().mkpath(base + QStringLiteral("/run"));
    // The XDG rules want the runtime folder open to its owner alone (mode 0700).
    QFile::setPermissions(base + QStringLiteral("/run"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QProcessEnvironment privateEnvironment(const QString &base)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Inherited values would lead a child to the user's own bus, display or keyring.
    // childEnvironment() puts a bus address back, that of the private daemon.
    for (const char *name :
         {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION",
          "KDE_FULL_SESSION", "KDE_SESSION_VERSION", "GNOME_DESKTOP_SESSION_ID", "GNOME_KEYRING_CONTROL"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("HOME"), base + QStringLiteral("/home"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), base + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), base + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), base + QStringLiteral("/run"));
    return env;
}

} // namespace

void endWithParent(QProcess &process)
{
    // Runs in the child between fork and exec, so it must be set before start(). Linux sends the
    // signal when the thread that started the child ends, not just the whole process, so start
    // these daemons from a thread that outlives their use.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

void stopProcess(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    // A process that ignores SIGTERM for 3 s is killed, so stopping one takes about 6 s at worst.
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

PrivateBus::PrivateBus() : _dir(QDir::tempPath() + QStringLiteral("/quorvel-bus-XXXXXX"))
{
    makePrivateFolders(_dir.path());
}

PrivateBus::~PrivateBus()
{
    // QtDBus keeps named connections for the whole process, so they are closed by name here, while
    // the daemon still runs. The keyring goes before the bus it is connected to.
    for (const QString &name : std::as_const(_connections))
        QDBusConnection::disconnectFromBus(name);
    if (_keyring)
        stopProcess(*_keyring);
    if (_daemon)
        stopProcess(*_daemon);
}

QString PrivateBus::configFolder() const
{
    return _dir.path() + QStringLiteral("/config");
}

bool PrivateBus::busInstalled()
{
    return !QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty();
}

bool PrivateBus::keyringInstalled()
{
    return busInstalled() && !QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty();
}

QProcessEnvironment PrivateBus::environmentWithoutBus(const QString &folder)
{
    makePrivateFolders(folder);
    return privateEnvironment(folder);
}

bool PrivateBus::start()
{
    if (!_dir.isValid()) {
        _error = QStringLiteral("no private folder");
        return false;
    }
    _daemon = std::make_unique<QProcess>();
    endWithParent(*_daemon);
    _daemon->setProcessEnvironment(privateEnvironment(_dir.path()));
    // Standard output then carries the address line alone, and standard error stays readable for
    // the message when no address comes.
    _daemon->setProcessChannelMode(QProcess::SeparateChannels);
    // With --nofork the daemon remains the process that QProcess watches and stopProcess() can
    // end. The socket is made in the private run folder, and its address is printed on descriptor
    // 1.
    _daemon->start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nosyslog"),
                    QStringLiteral("--print-address=1"),
                    QStringLiteral("--address=unix:dir=") + _dir.path() + QStringLiteral("/run")});
    if (!_daemon->waitForStarted(5000)) {
        _error = QStringLiteral("dbus-daemon did not start: ") + _daemon->errorString();
        return false;
    }
    const QDeadlineTimer deadline(5000);
    // Output may come in pieces, so this waits for a whole line, the daemon's exit or the end of
    // the 5 s. After 1200 ms the next wait is at most 3800 ms; the floor of 1 covers a deadline
    // that passes just after the check.
    while (!_daemon->canReadLine() && !deadline.hasExpired() && _daemon->state() == QProcess::Running)
        _daemon->waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
    _address = QString::fromUtf8(_daemon->readLine()).trimmed();
    if (_address.isEmpty()) {
        _error = QStringLiteral("dbus-daemon gave no address: ") + QString::fromUtf8(_daemon->readAllStandardError());
        return false;
    }
    return true;
}

bool PrivateBus::startKeyring()
{
    _keyring = std::make_unique<QProcess>();
    endWithParent(*_keyring);
    _keyring->setProcessEnvironment(childEnvironment());
    _keyring->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    _keyring->setStandardOutputFile(QProcess::nullDevice());
    _keyring->start(QStringLiteral("gnome-keyring-daemon"), {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                                                             QStringLiteral("--components=secrets")});
    if (!_keyring->waitForStarted(5000)) {
        _error = QStringLiteral("gnome-keyring-daemon did not start: ") + _keyring->errorString();
        return false;
    }
    // A fresh keyring, unlocked with a password made for this run only.
    _keyring->write(QUuid::createUuid().toByteArray(QUuid::WithoutBraces));
    // The keyring daemon reads the password up to end of file, so it would go on waiting if the
    // channel stayed open.
    _keyring->closeWriteChannel();
    // A started process may not serve requests yet; owning the name on the bus is the sign that it
    // does.
    if (!waitForName(QStringLiteral("org.freedesktop.secrets"), std::chrono::seconds(10))) {
        _error = QStringLiteral("the keyring did not take org.freedesktop.secrets");
        return false;
    }
    return true;
}

QProcessEnvironment PrivateBus::childEnvironment() const
{
    QProcessEnvironment env = privateEnvironment(_dir.path());
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), _address);
    return env;
}

QDBusConnection PrivateBus::connect(const QString &connectionName) const
{
    // Remembered even if connecting fails, so that the destructor can close it by name.
    _connections.append(connectionName);
    return QDBusConnection::connectToBus(_address, connectionName);
}

bool PrivateBus::waitForName(const QString &name, std::chrono::milliseconds timeout) const
{
    // A fresh name for each wait, since connectToBus() hands back the existing connection when a
    // name is reused.
    QDBusConnection bus = connect(QStringLiteral("waitForName-") + QUuid::createUuid().toString(QUuid::Id128));
    if (!bus.isConnected())
        return false;
    const QDeadlineTimer deadline(timeout);
    // With a timeout of 0 the loop is never entered and the answer is false, even if the name is
    // taken.
    while (!deadline.hasExpired()) {
        if (bus.interface()->isServiceRegistered(name).value())
            return true;
        // A keyring that has exited will not take the name, so the rest of the timeout is spared.
        // Without a keyring this check is passed over.
        if (_keyring && _keyring->state() != QProcess::Running)
            return false;
        // Handling events also lets QProcess notice an exit, which the state check above relies
        // on.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
    return false;
}

} // namespace testsupport
