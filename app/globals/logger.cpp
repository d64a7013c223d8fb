#include "app/globals/logger.h"

void Logger::appendLogs(const QString &message)
{
    if (logs.size() >= 200)
        logs.erase(logs.begin(), logs.begin() + 100);
    logs.push_back(LogsModel{message, QDateTime::currentDateTime()});
}
