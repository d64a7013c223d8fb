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
        process.start();
        while (process.state() == QProcess::Starting)
            co_await qCoro(&process, &QProcess::stateChanged);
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
