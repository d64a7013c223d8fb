#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// Local times as the app writes them into frames and records: ISO 8601 without
// a zone, "2024-05-01T12:34:56.789", followed by three more digits of
// microseconds when these are not zero.
namespace isoDateTime {

// Microseconds since 1970-01-01 UTC, now.
qint64 nowMicros();

// The local time of that instant in the form above.
QString localText(qint64 microsSinceEpoch);

// Reads "yyyy-MM-dd", "yyyy-MM-ddTHH:mm", "…:ss" and "…:ss.f" (one to six digits of
// fraction), with "T" or a blank, and optionally "Z" or a "+hh:mm" offset;
// a time without a zone is local. The microseconds since the epoch, or none
// when the text is not such a time.
std::optional<qint64> parseMicros(const QString &text);

} // namespace isoDateTime
