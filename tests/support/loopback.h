#pragma once

#include <QRandomGenerator>
#include <QString>

namespace testsupport {

// A random address of 127.0.0.0/8 (never 127.0.0.1 nor a .255), so that
// servers of parallel runs seldom meet; a caller tries another one when
// listening fails.
inline QString randomLoopbackAddress()
{
    QRandomGenerator *random = QRandomGenerator::global();
    return QStringLiteral("127.%1.%2.%3")
        .arg(random->bounded(1, 255))
        .arg(random->bounded(0, 256))
        .arg(random->bounded(2, 254));
}

} // namespace testsupport
