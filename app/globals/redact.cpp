#include "app/globals/redact.h"

#include <QSet>

namespace redact {

namespace {

const QString kHidden = QStringLiteral("***");
// What is shown of a JSON text too deep to read: it could hide a secret at any depth.
const QString kTooDeep = QStringLiteral("(JSON nested too deeply, not shown)");

} // namespace

bool isSecretKey(const std::string &key)
{
    static const QSet<QString> names = {
        QStringLiteral("device_token"), QStringLiteral("auth_password"), QStringLiteral("password"),
        QStringLiteral("token"),        QStringLiteral("voiptoken"),     QStringLiteral("session"),
        QStringLiteral("sessionid"),    QStringLiteral("session_id"),    QStringLiteral("fromtoken"),
        QStringLiteral("totoken"),      QStringLiteral("fromsessionid"), QStringLiteral("tosessionid"),
        QStringLiteral("logintoken"),   QStringLiteral("kiv_key"),       QStringLiteral("kiv_iv"),
        QStringLiteral("apikey"),
    };
    return names.contains(qs(key).toLower());
}

QString jsonText(const Json &value)
{
    const JsonRewrite hide = [](const std::string *key, const Json &v) -> std::optional<Json> {
        if (key && isSecretKey(*key))
            return Json(ss(kHidden));
        if (!v.is_string())
            return std::nullopt;
        // A text that holds JSON (a page handed over as "data") is redacted inside.
        const std::string &s = v.get_ref<const std::string &>();
        if (s.empty() || (s.front() != '{' && s.front() != '['))
            return std::nullopt;
        bool deep = false;
        const Json inner = parseJsonOrDiscarded(QByteArray::fromStdString(s), &deep);
        if (deep)
            return Json(ss(kTooDeep));
        if (inner.is_discarded() || !inner.is_structured())
            return std::nullopt;
        return Json(ss(jsonText(inner)));
    };
    return QString::fromUtf8(dumpJson(value, hide));
}

QString text(const QString &text)
{
    bool deep = false;
    const Json parsed = parseJsonOrDiscarded(text.toUtf8(), &deep);
    if (deep)
        return kTooDeep;
    if (parsed.is_discarded())
        return text;
    return jsonText(parsed);
}

} // namespace redact
