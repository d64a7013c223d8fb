#include "platform/installer/installer_launcher.h"

#include "base/process_reset.h"

#include <QProcess>

#include <QCoro/QCoroSignal>

#include <stdexcept>

namespace platform {

namespace {

std::unique_ptr<InstallerLauncher> &registered()
{
    static std::unique_ptr<InstallerLauncher> launcher;
    [[maybe_unused]] static const bool reset = processReset::add([] { launcher.reset(); });
    return launcher;
}

// QProcess's stateChanged is a private signal: an awaiter of it would take
// its hidden last argument, which the signal never passes. This relays each
// change as a plain signal.
class StateRelay final : public QObject {
    Q_OBJECT
public:
    explicit StateRelay(QProcess &process)
    {
        connect(&process, &QProcess::stateChanged, this, [this] { Q_EMIT changed(); });
    }
Q_SIGNALS:
    void changed();
};

// The same on every platform: QProcess starts the file itself (no shell, no
// search of PATH for a bare name, since the path is absolute).
class ProcessInstallerLauncher final : public InstallerLauncher {
public:
    QCoro::Task<int> run(QString program) override
    {
        QProcess process;
        process.setProgram(program);
        process.setArguments({});
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        StateRelay relay(process);
        process.start();
        while (process.state() == QProcess::Starting)
            co_await qCoro(&relay, &StateRelay::changed);
        if (process.state() != QProcess::Running)
            throw std::runtime_error("Cannot start the installer: " + process.errorString().toStdString());
        co_await qCoro(&process, &QProcess::finished);
        co_return process.exitCode();
    }
};

} // namespace

InstallerLauncher *installerLauncher()
{
    return registered().get();
}

void setInstallerLauncher(std::unique_ptr<InstallerLauncher> launcher)
{
    registered() = std::move(launcher);
}

std::unique_ptr<InstallerLauncher> createSystemInstallerLauncher()
{
    return std::make_unique<ProcessInstallerLauncher>();
}

} // namespace platform

#include "installer_launcher.moc"
