#pragma once

#include <QDateTime>
#include <QString>

// How long ago a server time was, as the chat and the call records show it.
// Server times are UTC without a zone mark; callers append "Z" before parsing.
class TimeAgo final {
public:
    // Against the current time. Never fails; a time in the future is "Just now".
    static QString timeAgoSinceDateUTC(const QDateTime &time);
    // The same against a given "now" (tests inject their clock here).
    static QString timeAgoSinceDateUTC(const QDateTime &time, const QDateTime &now);
};
