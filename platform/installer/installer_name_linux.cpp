#include "platform/installer/installer_launcher.h"

namespace platform {

// Here a program is any file with its execute bit, which the writer sets.
QString installerFileName()
{
    return QStringLiteral("quorvel_installer");
}

} // namespace platform
