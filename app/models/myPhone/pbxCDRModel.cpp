#include "app/models/myPhone/pbxCDRModel.h"

#include <stdexcept>

namespace {

// The value's text form read as a decimal integer; anything else fails the row.
qint64 integerOf(const Json &obj, const char *key)
{
    const QString text = jr::textAlways(obj, key);
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    if (!ok)
        throw std::invalid_argument(std::string("\"") + key + "\" is not an integer");
    return value;
}

} // namespace

PBXCDRModel PBXCDRModel::fromJson(const Json &json)
{
    const Json &obj = jr::object(json, "call record");
    PBXCDRModel r;
    r.calldate = jr::textAlways(obj, "calldate");
    jr::textAlways(obj, "clid");
    r.src = jr::textAlways(obj, "src");
    r.dst = jr::textAlways(obj, "dst");
    r.duration = integerOf(obj, "duration");
    integerOf(obj, "billsec");
    r.disposition = jr::textAlways(obj, "disposition");
    jr::textAlways(obj, "uniqueid");
    r.isvideocall = jr::boolStrict(obj, "isvideocall");
    jr::textLenient(obj, "imageurl");
    r.src_username = jr::textLenient(obj, "src_username");
    r.src_name = jr::textLenient(obj, "src_name");
    r.dst_username = jr::textLenient(obj, "dst_username");
    r.dst_name = jr::textLenient(obj, "dst_name");
    return r;
}

QString displayDuration(qint64 seconds)
{
    const ModVal days = ModVal::of(seconds, 86400);
    const ModVal hours = ModVal::of(days.remainder, 3600);
    const ModVal minutes = ModVal::of(hours.remainder, 60);
    QString text;
    if (days.quotient >= 1)
        text += QString::number(days.quotient) + QStringLiteral("d ");
    if (hours.quotient > 0)
        text += QString::number(hours.quotient) + QStringLiteral("hr ");
    if (minutes.quotient > 0)
        text += QString::number(minutes.quotient) + QStringLiteral("min ");
    if (minutes.remainder > 0)
        text += QString::number(minutes.remainder) + QStringLiteral("sec");
    return text;
}
