#include "sim/central/demo_codes.h"

#include "base/console.h"

namespace sim {

void DemoCodes::sent(const QString &purpose, const QString &to, const QString &code) const
{
    if (print)
        ::print(QStringLiteral("quorvel-sim: %1 code for %2: %3").arg(purpose, to, code));
}

} // namespace sim
