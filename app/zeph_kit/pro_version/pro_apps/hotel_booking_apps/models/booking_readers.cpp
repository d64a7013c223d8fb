/*
 * Supplies the strict checks that the booking records' readers share. A failed check throws
 * JsonReadError; the require functions drop the value they read and serve only as tests, while
 * textList and objectAt hand it back.
 */
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/models/booking_readers.h"

#include "app/utils/isoDateTime.h"

namespace bookingJson {

// An empty array gives an empty list, but a single element of another type fails the whole list.
QStringList textList(const Json &obj, const char *key)
{
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_array())
        throw JsonReadError(std::string("\"") + key + "\" must be a list");
    QStringList out;
    for (const Json &element : *it) {
        if (!element.is_string())
            throw JsonReadError(std::string("\"") + key + "\" must hold texts only");
        out.append(qs(element.get<std::string>()));
    }
    return out;
}

// The result refers into obj and must not outlive it. A JSON null under the key throws like a
// missing one.
const Json &objectAt(const Json &obj, const char *key)
{
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_object())
        throw JsonReadError(std::string("\"") + key + "\" must be an object");
    return *it;
}

void requireText(const Json &obj, const char *key)
{
    (void)jr::textRequired(obj, key);
}

void requireInt(const Json &obj, const char *key)
{
    (void)jr::intRequired(obj, key);
}

void requireTextList(const Json &obj, const char *key)
{
    (void)textList(obj, key);
}

void requireDecimal(const Json &obj, const char *key)
{
    bool ok = false;
    jr::textAlways(obj, key).toDouble(&ok);
    if (!ok)
        throw JsonReadError(std::string("\"") + key + "\" must be a decimal number");
}

void requireDateTime(const Json &obj, const char *key)
{
    if (!isoDateTime::parseMicros(jr::textRequired(obj, key)))
        throw JsonReadError(std::string("\"") + key + "\" must be an ISO-8601 date-time");
}

} // namespace bookingJson
