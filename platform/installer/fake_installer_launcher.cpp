#include "platform/installer/fake_installer_launcher.h"

#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace platform {

QCoro::Task<int> FakeInstallerLauncher::run(QString program)
{
    Started s;
    s.program = program;
    QFile file(program);
    if (file.open(QIODevice::ReadOnly))
        s.bytes = file.readAll();
    s.folderPermissions = static_cast<int>(QFileInfo(QFileInfo(program).absolutePath()).permissions());
    started.append(s);
    if (fails)
        throw std::runtime_error("the installer cannot start");
    co_return exitCode;
}

} // namespace platform
