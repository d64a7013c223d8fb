#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// Every JSON text of the app (wire and stored) is an ordered_json: it keeps
// key order, tells integers from floats and writes 0.0 as 0.0.
using Json = nlohmann::ordered_json;

// Raised by the checked readers when a value has the wrong type; the caller
// that made the request catches it and turns it into its neutral result.
class JsonReadError final : public std::runtime_error {
public:
    explicit JsonReadError(const std::string &what) : std::runtime_error(what) {}
};

inline QString qs(const std::string &s)
{
    return QString::fromStdString(s);
}
inline std::string ss(const QString &s)
{
    return s.toStdString();
}

// Lists and objects nested deeper than this are refused wherever a JSON text
// is read: no text of a server or of the stored preferences comes near it, and
// a value that was read can then never be too deep for code that recurses.
inline constexpr int kMaxJsonDepth = 64;

// The one reader of every JSON text that comes from outside (servers, peers,
// stored preferences, requests to the simulator). Gives a discarded value
// (is_discarded()) when the text is not JSON or nests deeper than
// kMaxJsonDepth; tooDeep, when given, says whether it was the nesting.
Json parseJsonOrDiscarded(const QByteArray &bytes, bool *tooDeep = nullptr);
// Parses a JSON text as parseJsonOrDiscarded does; throws JsonReadError when it is not JSON.
Json parseJson(const QByteArray &bytes);

// Parses a JSON text as parseJson does, and hands each element of the list
// at outer.inner (an object's "data"."items", say) to take as soon as it is
// read, with its place in the list; the element is null in the value
// returned. A page of many records is then never held whole as parsed
// values beside the records read from it. What take throws ends the parse
// and reaches the caller.
using JsonElementTake = std::function<void(Json &element, std::size_t index)>;
Json parseJsonTakingList(const QByteArray &bytes, const char *outer, const char *inner, const JsonElementTake &take);

// Rewrites a value while it is written: returns what to write in its place,
// or nothing to write it as it is. key is the member's name, null for an
// element of a list and for the value itself.
using JsonRewrite = std::function<std::optional<Json>(const std::string *key, const Json &value)>;
// Compact JSON text, UTF-8, written without recursion (a value built in code
// may nest at any depth).
QByteArray dumpJson(const Json &value, const JsonRewrite &rewrite = {});

// The checked readers. Each takes a decoded object and one key. Unless said
// otherwise an absent key or a null keeps the caller's default.
namespace jr {

// The value must be an object (the record being read).
const Json &object(const Json &value, const char *what = "record");

// text, strict: a present, non-null value must be a JSON string.
QString textStrict(const Json &obj, const char *key, const QString &fallback = {});
// text, lenient: any present, non-null value turned into text.
QString textLenient(const Json &obj, const char *key, const QString &fallback = {});
// text, always: turned into text even when absent or null ("null").
QString textAlways(const Json &obj, const char *key);
// integer, strict: a present, non-null value must be a JSON integer.
qint64 intStrict(const Json &obj, const char *key, qint64 fallback = 0);
// integer, required: the value must be a JSON integer.
qint64 intRequired(const Json &obj, const char *key);
// text, required: the value must be a JSON string.
QString textRequired(const Json &obj, const char *key);
// floating, required: the value must be a JSON float (an integer is refused).
double floatRequired(const Json &obj, const char *key);
// number, required: the value must be a JSON integer or float.
double numberRequired(const Json &obj, const char *key);
// boolean, strict / required.
bool boolStrict(const Json &obj, const char *key, bool fallback = false);
bool boolRequired(const Json &obj, const char *key);
// floating, strict: a present, non-null value must be a JSON float.
double floatStrict(const Json &obj, const char *key, double fallback = 0.0);
// any number: a present, non-null integer or float.
double anyNumber(const Json &obj, const char *key, double fallback = 0.0);
// Checks that a present, non-null value is a JSON string (a key the record has no field for).
void checkTextStrict(const Json &obj, const char *key);
void checkIntStrict(const Json &obj, const char *key);

// Lenient text of one value, as the app shows it ("true", 12, 1.5, text as is).
QString toText(const Json &value);

// list: a present, non-null value must be an array; each element read by reader.
template <typename Reader>
auto list(const Json &obj, const char *key, Reader reader)
    -> std::vector<decltype(reader(std::declval<const Json &>()))>
{
    std::vector<decltype(reader(std::declval<const Json &>()))> out;
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return out;
    if (!it->is_array())
        throw JsonReadError(std::string("\"") + key + "\" is not a list");
    out.reserve(it->size());
    for (const Json &element : *it)
        out.push_back(reader(element));
    return out;
}

// The value under key when it is present and not null, else nullptr.
const Json *present(const Json &obj, const char *key);

// record: a present, non-null value must be an object; nullptr when absent or null.
const Json *record(const Json &obj, const char *key);

} // namespace jr
