#include "platform/installer/installer_launcher.h"

namespace platform {

// Windows starts a program by its ".exe" name; the file needs no mode bits.
QString installerFileName()
{
    return QStringLiteral("quorvel_installer.exe");
}

} // namespace platform
