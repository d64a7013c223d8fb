#include "app/widgets/myPhone/callScreenWidget.h"

#include <QLabel>

// The title bar's clock: the time since the window opened, once a second.

namespace {

QString twoDigits(qint64 n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

} // namespace

QString CallScreenWidget::durationFor(qint64 elapsedMs)
{
    const qint64 seconds = elapsedMs / 1000;
    return twoDigits((seconds / 60) % 60) + QLatin1Char(':') + twoDigits(seconds % 60);
}

void CallScreenWidget::tick()
{
    _duration = durationFor(_opened.elapsed());
    _durationLabel->setText(_duration);
}
