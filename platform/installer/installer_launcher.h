#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <memory>

namespace platform {

// Starts a downloaded installer: exactly the program at the given path, with
// no argument and no shell between, and completes when that program has
// ended, with its exit code. Raises std::runtime_error when it cannot start.
class InstallerLauncher {
public:
    virtual ~InstallerLauncher() = default;
    [[nodiscard]] virtual QCoro::Task<int> run(QString program) = 0;
};

// The registered launcher; null until one is registered.
InstallerLauncher *installerLauncher();
void setInstallerLauncher(std::unique_ptr<InstallerLauncher> launcher);

// This platform's launcher, and the file name it wants the installer stored
// under (the platform's form of an executable program).
std::unique_ptr<InstallerLauncher> createSystemInstallerLauncher();
QString installerFileName();

} // namespace platform
