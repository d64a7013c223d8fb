#pragma once

#include "platform/installer/installer_launcher.h"

#include <QByteArray>
#include <QStringList>

namespace platform {

// Records the programs it was asked to start, with the folder mode and the
// bytes each had at that moment, and ends them at once with exitCode.
class FakeInstallerLauncher final : public InstallerLauncher {
public:
    struct Started {
        QString program;
        QByteArray bytes;
        int folderPermissions = 0; // QFileDevice::Permissions of the program's folder
    };

    QCoro::Task<int> run(QString program) override;

    QList<Started> started;
    int exitCode = 0;
    bool fails = false; // run raises, as when the program cannot start
};

} // namespace platform
