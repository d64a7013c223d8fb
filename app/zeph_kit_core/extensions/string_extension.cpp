#include "app/zeph_kit_core/extensions/string_extension.h"

namespace ZKStringExtension {

bool isNetworkPath(const QString &text)
{
    return text.startsWith(QLatin1String("http://")) || text.startsWith(QLatin1String("https://"));
}

} // namespace ZKStringExtension
