#include "base/json_read.h"

namespace {

// Thrown by the parser's callback to end the parse at the first list or
// object past the bound, so that the rest of a huge text is never looked at.
struct NestedTooDeeply {};

[[noreturn]] void wrongType(const char *key, const char *expected, const Json &value)
{
    throw JsonReadError(std::string("\"") + key + "\" is " + value.type_name() + ", not " + expected);
}

} // namespace

Json parseJsonOrDiscarded(const QByteArray &bytes, bool *tooDeep)
{
    // The parser itself keeps its nesting on the heap; the bound is for what
    // reads, prints and copies the value afterwards.
    const Json::parser_callback_t bound = [](int depth, Json::parse_event_t event, Json &) {
        const bool opens = event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
        if (opens && depth >= kMaxJsonDepth)
            throw NestedTooDeeply{};
        return true;
    };
    if (tooDeep)
        *tooDeep = false;
    try {
        return Json::parse(bytes.constBegin(), bytes.constEnd(), bound, false);
    } catch (const NestedTooDeeply &) {
        if (tooDeep)
            *tooDeep = true;
        return Json(Json::value_t::discarded);
    }
}

Json parseJson(const QByteArray &bytes)
{
    bool deep = false;
    Json value = parseJsonOrDiscarded(bytes, &deep);
    if (deep)
        throw JsonReadError("JSON nested too deeply");
    if (value.is_discarded())
        throw JsonReadError("not a JSON text");
    return value;
}

QByteArray dumpJson(const Json &value, const JsonRewrite &rewrite)
{
    const auto scalar = [](const Json &v) { return v.dump(-1, ' ', false, Json::error_handler_t::replace); };
    struct Open {
        const Json *container;
        Json::const_iterator next;
    };
    std::vector<Open> open;
    std::string out;
    // A scalar or an empty list or object is written whole; any other list or
    // object is opened, and the loop below writes its members.
    const auto write = [&](const Json &v, const std::string *key) {
        if (rewrite) {
            if (std::optional<Json> replaced = rewrite(key, v)) {
                out += scalar(*replaced);
                return;
            }
        }
        if (!v.is_structured() || v.empty()) {
            out += scalar(v);
            return;
        }
        out += v.is_object() ? '{' : '[';
        open.push_back({&v, v.cbegin()});
    };
    write(value, nullptr);
    while (!open.empty()) {
        Open &top = open.back();
        const Json &container = *top.container;
        if (top.next == container.cend()) {
            out += container.is_object() ? '}' : ']';
            open.pop_back();
            continue;
        }
        if (top.next != container.cbegin())
            out += ',';
        const Json::const_iterator member = top.next++;
        if (container.is_object()) {
            const std::string &key = member.key();
            out += scalar(Json(key));
            out += ':';
            write(*member, &key);
        } else {
            write(*member, nullptr);
        }
    }
    return QByteArray(out.data(), static_cast<qsizetype>(out.size()));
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
    return QString::fromUtf8(dumpJson(value));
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
