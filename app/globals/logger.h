#pragma once

#include <QDateTime>
#include <QString>

#include <vector>

// One entry of the in-memory log.
class LogsModel final {
public:
    QString message;
    QDateTime time;
};

// The app's in-memory log: bounded, trimmed from the front, never cleared.
// Callers never hand it a password, session id, token or key.
class Logger final {
public:
    // When the log holds 200 or more entries the oldest 100 go first.
    static void appendLogs(const QString &message);

    static inline std::vector<LogsModel> logs;
};
