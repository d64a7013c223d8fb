#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// HTTP digest authentication as SIP uses it (RFC 3261 22, RFC 2617 and
// RFC 7616 with MD5 or SHA-256, RFC 8760): challenges of 401
// (WWW-Authenticate) and 407 (Proxy-Authenticate), qop "auth" or none, the
// nonce count, stale nonces.
namespace platform::sip {

struct DigestChallenge {
    QString realm;
    QString nonce;
    QString opaque;
    QString algorithm; // "MD5" (also when the challenge named none) or "SHA-256"
    QStringList qop;   // offered qop values; empty for the RFC 2069 form
    bool stale = false;
    bool proxy = false; // from a 407

    // Reads a "Digest …" challenge; none when it is another scheme, misses
    // realm or nonce, or names an algorithm or qop the agent cannot answer.
    static std::optional<DigestChallenge> parse(const QString &headerValue, bool proxy);
    // The challenge to answer among a response's header values: SHA-256
    // before MD5 (RFC 7616 3.7), else the first usable one.
    static std::optional<DigestChallenge> pick(const QStringList &headerValues, bool proxy);
};

// The answer to one challenge, remembering the nonce count between requests
// that reuse the same nonce (refreshes answer the last challenge at once).
class DigestAuthenticator {
public:
    // Makes random cnonces unless a test gives fixed ones.
    explicit DigestAuthenticator(std::function<QString()> cnonce = {});

    // Takes a new challenge; a new nonce restarts the nonce count.
    void setChallenge(const DigestChallenge &challenge);
    [[nodiscard]] bool hasChallenge() const { return _challenge.has_value(); }
    [[nodiscard]] const std::optional<DigestChallenge> &challenge() const { return _challenge; }
    void clear() { _challenge.reset(); }

    // The header name ("Authorization" or "Proxy-Authorization") and value
    // answering the challenge for this request. The password is used here
    // and nowhere else.
    [[nodiscard]] std::pair<QString, QString> authorize(const QString &method, const QString &digestUri,
                                                        const QString &user, const QString &password);

    [[nodiscard]] quint32 nonceCount() const { return _nc; }

    // The digest response (RFC 2617 3.2.2.1, RFC 7616 3.4.1) with the
    // hash the algorithm names, for tests.
    static QString response(const QString &user, const QString &realm, const QString &password, const QString &method,
                            const QString &uri, const QString &nonce, const QString &nc, const QString &cnonce,
                            const QString &qop, const QString &algorithm = QStringLiteral("MD5"));

private:
    std::optional<DigestChallenge> _challenge;
    quint32 _nc = 0;
    std::function<QString()> _cnonce;
};

} // namespace platform::sip
