#include "base/json_read.h"

namespace {

// Thrown by the reader below to end the parse at the first list or object
// past the bound, so that the rest of a huge text is never looked at.
struct NestedTooDeeply {};

// The parser's own builder of the value, with the nesting bound at each
// list or object that opens. (The parser's callback interface would do the
// same, but it looks through the whole enclosing list each time a list or
// object inside it ends: a long list of records cost time by the square of
// its length.)
//
// Given a list to hand out (outer.inner of the top-level object), it passes
// each element of that list on as soon as the element is complete.
class BoundedBuilder {
public:
    explicit BoundedBuilder(Json &result) : _root(result), _dom(result, false) {}
    BoundedBuilder(Json &result, const char *outer, const char *inner, const JsonElementTake *take)
        : _root(result), _dom(result, false), _outer(outer), _inner(inner), _take(take)
    {
    }

    bool null() { return scalar(_dom.null()); }
    bool boolean(bool value) { return scalar(_dom.boolean(value)); }
    bool number_integer(Json::number_integer_t value) { return scalar(_dom.number_integer(value)); }
    bool number_unsigned(Json::number_unsigned_t value) { return scalar(_dom.number_unsigned(value)); }
    bool number_float(Json::number_float_t value, const Json::string_t &text)
    {
        return scalar(_dom.number_float(value, text));
    }
    bool string(Json::string_t &value) { return scalar(_dom.string(value)); }
    bool binary(Json::binary_t &value) { return scalar(_dom.binary(value)); }
    bool start_object(std::size_t size)
    {
        open();
        return _dom.start_object(size);
    }
    bool key(Json::string_t &value)
    {
        if (_take && _depth <= 2)
            _keys[_depth - 1] = value;
        return _dom.key(value);
    }
    bool end_object()
    {
        --_depth;
        return scalar(_dom.end_object());
    }
    bool start_array(std::size_t size)
    {
        const bool handed = _take && _depth == 2 && _keys[0] == _outer && _keys[1] == _inner && _root.is_object() &&
                            _root.contains(_outer) && _root.find(_outer)->is_object();
        open();
        if (!_dom.start_array(size))
            return false;
        if (handed) {
            _listDepth = _depth;
            _next = 0;
        }
        return true;
    }
    bool end_array()
    {
        if (_depth == _listDepth)
            _listDepth = 0;
        --_depth;
        return scalar(_dom.end_array());
    }
    bool parse_error(std::size_t position, const std::string &token, const nlohmann::detail::exception &error)
    {
        return _dom.parse_error(position, token, error);
    }
    [[nodiscard]] bool failed() const { return _dom.is_errored(); }

private:
    // After a value: an element of the list being handed out is handed out.
    bool scalar(bool ok)
    {
        if (ok && _listDepth && _depth == _listDepth) {
            Json &element = _root.find(_outer)->find(_inner)->back();
            (*_take)(element, _next++);
            element = nullptr;
        }
        return ok;
    }

    void open()
    {
        // The parser itself keeps its nesting on the heap; the bound is for
        // what reads, prints and copies the value afterwards.
        if (_depth >= kMaxJsonDepth)
            throw NestedTooDeeply{};
        ++_depth;
    }

    Json &_root;
    nlohmann::detail::json_sax_dom_parser<Json> _dom;
    int _depth = 0;
    const char *_outer = nullptr;
    const char *_inner = nullptr;
    const JsonElementTake *_take = nullptr;
    // The keys last read in the top-level object and in the object under it.
    std::string _keys[2];
    int _listDepth = 0; // the depth inside the list handed out, 0 outside it
    std::size_t _next = 0;
};

// Runs the parse with builder; the value, or discarded.
Json parseWith(const QByteArray &bytes, Json &value, BoundedBuilder &builder, bool *tooDeep)
{
    if (tooDeep)
        *tooDeep = false;
    try {
        const bool parsed = Json::sax_parse(bytes.constBegin(), bytes.constEnd(), &builder);
        if (!parsed || builder.failed())
            return Json(Json::value_t::discarded);
        return std::move(value);
    } catch (const NestedTooDeeply &) {
        if (tooDeep)
            *tooDeep = true;
        return Json(Json::value_t::discarded);
    }
}

Json checked(Json value, bool deep)
{
    if (deep)
        throw JsonReadError("JSON nested too deeply");
    if (value.is_discarded())
        throw JsonReadError("not a JSON text");
    return value;
}

[[noreturn]] void wrongType(const char *key, const char *expected, const Json &value)
{
    throw JsonReadError(std::string("\"") + key + "\" is " + value.type_name() + ", not " + expected);
}

} // namespace

Json parseJsonOrDiscarded(const QByteArray &bytes, bool *tooDeep)
{
    Json value;
    BoundedBuilder builder(value);
    return parseWith(bytes, value, builder, tooDeep);
}

Json parseJson(const QByteArray &bytes)
{
    bool deep = false;
    Json value = parseJsonOrDiscarded(bytes, &deep);
    return checked(std::move(value), deep);
}

Json parseJsonTakingList(const QByteArray &bytes, const char *outer, const char *inner, const JsonElementTake &take)
{
    Json value;
    BoundedBuilder builder(value, outer, inner, &take);
    bool deep = false;
    Json parsed = parseWith(bytes, value, builder, &deep);
    return checked(std::move(parsed), deep);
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
