#include "base/json_read.h"

namespace {

[[noreturn]] void wrongType(const char *key, const char *expected, const Json &value)
{
    throw JsonReadError(std::string("\"") + key + "\" is " + value.type_name() + ", not " + expected);
}

} // namespace

Json parseJsonOrDiscarded(const QByteArray &bytes)
{
    return Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
}

Json parseJson(const QByteArray &bytes)
{
    Json value = parseJsonOrDiscarded(bytes);
    if (value.is_discarded())
        throw JsonReadError("not a JSON text");
    return value;
}

QByteArray dumpJson(const Json &value)
{
    const std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

namespace jr {

const Json *present(const Json &obj, const char *key)
{
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return nullptr;
    return &*it;
}

const Json &object(const Json &value, const char *what)
{
    if (!value.is_object())
        throw JsonReadError(std::string(what) + " is " + value.type_name() + ", not an object");
    return value;
}

QString toText(const Json &value)
{
    if (value.is_string())
        return qs(value.get<std::string>());
    if (value.is_null())
        return QStringLiteral("null");
    return qs(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

QString textStrict(const Json &obj, const char *key, const QString &fallback)
{
    const Json *v = present(obj, key);
    if (!v)
        return fallback;
    if (!v->is_string())
        wrongType(key, "a text", *v);
    return qs(v->get<std::string>());
}

QString textLenient(const Json &obj, const char *key, const QString &fallback)
{
    const Json *v = present(obj, key);
    return v ? toText(*v) : fallback;
}

QString textAlways(const Json &obj, const char *key)
{
    auto it = obj.find(key);
    return it == obj.end() ? QStringLiteral("null") : toText(*it);
}

qint64 intStrict(const Json &obj, const char *key, qint64 fallback)
{
    const Json *v = present(obj, key);
    if (!v)
        return fallback;
    if (!v->is_number_integer())
        wrongType(key, "an integer", *v);
    return v->get<qint64>();
}

qint64 intRequired(const Json &obj, const char *key)
{
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_number_integer())
        throw JsonReadError(std::string("\"") + key + "\" must be an integer");
    return it->get<qint64>();
}

QString textRequired(const Json &obj, const char *key)
{
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_string())
        throw JsonReadError(std::string("\"") + key + "\" must be a text");
    return qs(it->get<std::string>());
}

double floatRequired(const Json &obj, const char *key)
{
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_number_float())
        throw JsonReadError(std::string("\"") + key + "\" must be a float");
    return it->get<double>();
}

double numberRequired(const Json &obj, const char *key)
{
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_number())
        throw JsonReadError(std::string("\"") + key + "\" must be a number");
    return it->get<double>();
}

bool boolStrict(const Json &obj, const char *key, bool fallback)
{
    const Json *v = present(obj, key);
    if (!v)
        return fallback;
    if (!v->is_boolean())
        wrongType(key, "a boolean", *v);
    return v->get<bool>();
}

bool boolRequired(const Json &obj, const char *key)
{
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_boolean())
        throw JsonReadError(std::string("\"") + key + "\" must be a boolean");
    return it->get<bool>();
}

double floatStrict(const Json &obj, const char *key, double fallback)
{
    const Json *v = present(obj, key);
    if (!v)
        return fallback;
    if (!v->is_number_float())
        wrongType(key, "a float", *v);
    return v->get<double>();
}

double anyNumber(const Json &obj, const char *key, double fallback)
{
    const Json *v = present(obj, key);
    if (!v)
        return fallback;
    if (!v->is_number())
        wrongType(key, "a number", *v);
    return v->get<double>();
}

void checkTextStrict(const Json &obj, const char *key)
{
    const Json *v = present(obj, key);
    if (v && !v->is_string())
        wrongType(key, "a text", *v);
}

void checkIntStrict(const Json &obj, const char *key)
{
    const Json *v = present(obj, key);
    if (v && !v->is_number_integer())
        wrongType(key, "an integer", *v);
}

const Json *record(const Json &obj, const char *key)
{
    const Json *v = present(obj, key);
    if (v && !v->is_object())
        wrongType(key, "an object", *v);
    return v;
}

} // namespace jr
