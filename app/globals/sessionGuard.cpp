#include "app/globals/sessionGuard.h"

#include "base/console.h"

bool SessionGuard::ended() const
{
    if (!changed())
        return false;
    print(QString::fromLatin1(_step) + QStringLiteral(": the session ended meanwhile, its answer is dropped"));
    return true;
}
