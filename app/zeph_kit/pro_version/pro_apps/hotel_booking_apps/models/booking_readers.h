#pragma once

#include "base/json_read.h"

#include <QString>
#include <QStringList>

// The readers the booking records share. Unlike the app's other records, a
// booking record has no defaults: a missing key fails it like a wrong type.
namespace bookingJson {

// A list of texts: an array whose elements are all strings.
QStringList textList(const Json &obj, const char *key);
// An object under key, which must be there.
const Json &objectAt(const Json &obj, const char *key);
// A key the record keeps no field for, read and tested like the others.
void requireText(const Json &obj, const char *key);
void requireInt(const Json &obj, const char *key);
void requireTextList(const Json &obj, const char *key);
// Any value whose text form is a decimal number (a number or a numeric text).
void requireDecimal(const Json &obj, const char *key);
// A text that reads as an ISO-8601 date-time.
void requireDateTime(const Json &obj, const char *key);

} // namespace bookingJson
