#pragma once

#include <QDateTime>
#include <QString>

// Operations on a date-time, written as free functions of the value.
namespace DateTimeExtensions {

// Local midnight (00:00:00.000) of the value's year, month and day as the
// value states them: a UTC value gives its UTC date.
[[nodiscard]] QDateTime dateOnly(const QDateTime &value);

// "yyyy-MM-dd" in the en_US locale, e.g. "2025-01-15".
[[nodiscard]] QString dateOnlyString(const QDateTime &value);

// The English name of the value's month as the value states it, "January"
// to "December"; the calendar shows it without text lookup.
[[nodiscard]] QString monthName(const QDateTime &value);

} // namespace DateTimeExtensions
