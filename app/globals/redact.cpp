#include "app/globals/redact.h"

#include <QSet>

namespace redact {

namespace {

const QString kHidden = QStringLiteral("***");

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

Json json(Json value)
{
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (isSecretKey(it.key()))
                it.value() = ss(kHidden);
            else
                it.value() = json(std::move(it.value()));
        }
    } else if (value.is_array()) {
        for (Json &element : value)
            element = json(std::move(element));
    } else if (value.is_string()) {
        // A text that holds JSON (a page handed over as "data") is redacted inside.
        const std::string &s = value.get_ref<const std::string &>();
        if (!s.empty() && (s.front() == '{' || s.front() == '[')) {
            Json inner = parseJsonOrDiscarded(QByteArray::fromStdString(s));
            if (!inner.is_discarded() && inner.is_structured())
                return Json(dumpJson(json(std::move(inner))).toStdString());
        }
    }
    return value;
}

QString jsonText(const Json &value)
{
    return QString::fromUtf8(dumpJson(json(value)));
}

QString text(const QString &text)
{
    Json parsed = parseJsonOrDiscarded(text.toUtf8());
    if (parsed.is_discarded())
        return text;
    return jsonText(parsed);
}

} // namespace redact
