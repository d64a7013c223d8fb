#include "app/zeph_kit_core/extensions/string_extension.h"

namespace ZKStringExtension {

bool isNetworkPath(const QString &text)
{
    return text.startsWith(QLatin1String("http://")) || text.startsWith(QLatin1String("https://"));
}

QString withoutMnemonic(const QString &text)
{
    return QString(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace ZKStringExtension
