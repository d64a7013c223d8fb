/*
 * Turns a challenge header into checked fields and computes the credentials header that answers
 * it. A response's header values go through pick, which parses each and chooses one; setChallenge
 * stores the choice, and authorize then builds an answer for each request. The nonce count is the
 * state that ties successive answers together, so one authenticator has to be kept for as long as
 * its nonce is reused.
 */
#include "platform/sip/digest.h"

#include "platform/sip/grammar.h"
#include "platform/sip/random.h"

#include <QCryptographicHash>

namespace platform::sip {

using namespace grammar;

namespace {

// Yields lowercase hex, the form in which the inner hashes enter the outer one. Any name but the
// exact "SHA-256" means MD5, which is why parse normalises the spelling first.
QString digestHash(const QString &algorithm, const QString &text)
{
    const auto kind = algorithm == QLatin1String("SHA-256") ? QCryptographicHash::Sha256 : QCryptographicHash::Md5;
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), kind).toHex());
}

} // namespace

std::optional<DigestChallenge> DigestChallenge::parse(const QString &headerValue, bool proxy)
{
    Cursor c(headerValue);
    c.skipWs();
    if (c.token().compare(u"Digest", Qt::CaseInsensitive) != 0 || !c.skipWs())
        return std::nullopt;
    DigestChallenge ch;
    ch.proxy = proxy;
    bool haveRealm = false, haveNonce = false;
    // One name=value pair per turn, ending only at the end of the text after a complete pair. A
    // trailing comma therefore rejects the whole challenge, because the next turn finds no name.
    // Unknown parameters are read and dropped, and a repeated realm or nonce overwrites the
    // earlier one.
    while (true) {
        c.skipWs();
        const QString name = c.token().toString().toLower();
        if (name.isEmpty() || !c.take(QLatin1Char('=')))
            return std::nullopt;
        c.skipWs();
        QString value;
        if (c.peek() == QLatin1Char('"')) {
            auto q = c.quotedString();
            if (!q)
                return std::nullopt;
            value = *q;
        } else {
            value = c.token().toString();
            if (value.isEmpty())
                return std::nullopt;
        }
        if (name == QLatin1String("realm")) {
            ch.realm = value;
            haveRealm = true;
        } else if (name == QLatin1String("nonce")) {
            ch.nonce = value;
            haveNonce = true;
        } else if (name == QLatin1String("opaque")) {
            ch.opaque = value;
        } else if (name == QLatin1String("algorithm")) {
            ch.algorithm = value;
        } else if (name == QLatin1String("qop")) {
            // The value is itself a list: "auth,auth-int" gives two entries, trimmed and
            // lowercased so that the check for "auth" below can compare exactly.
            for (const QString &q : value.split(QLatin1Char(',')))
                ch.qop << q.trimmed().toLower();
        } else if (name == QLatin1String("stale")) {
            ch.stale = value.compare(u"true", Qt::CaseInsensitive) == 0;
        }
        c.skipWs();
        if (c.atEnd())
            break;
        if (!c.take(QLatin1Char(',')))
            return std::nullopt;
    }
    // Flags rather than empty strings tell a missing parameter from one present with an empty
    // value, which is accepted.
    if (!haveRealm || !haveNonce)
        return std::nullopt;
    // Case is folded to one spelling here because pick, digestHash and the outgoing header all use
    // the stored name as it stands.
    if (ch.algorithm.isEmpty() || ch.algorithm.compare(u"MD5", Qt::CaseInsensitive) == 0)
        ch.algorithm = QStringLiteral("MD5");
    else if (ch.algorithm.compare(u"SHA-256", Qt::CaseInsensitive) == 0)
        ch.algorithm = QStringLiteral("SHA-256");
    else
        return std::nullopt; // the -sess forms, SHA-512-256, anything else
    // With qop offered we answer "auth"; a challenge offering only auth-int
    // cannot be answered.
    if (!ch.qop.isEmpty() && !ch.qop.contains(QStringLiteral("auth")))
        return std::nullopt;
    return ch;
}

std::optional<DigestChallenge> DigestChallenge::pick(const QStringList &headerValues, bool proxy)
{
    std::optional<DigestChallenge> first;
    for (const QString &value : headerValues) {
        auto challenge = parse(value, proxy);
        if (!challenge)
            continue;
        // Returns at once, even if an MD5 challenge came earlier: for MD5 then SHA-256 the second
        // is chosen. Unusable values are skipped without spoiling the others.
        if (challenge->algorithm == QLatin1String("SHA-256"))
            return challenge;
        if (!first)
            first = std::move(challenge);
    }
    return first;
}

DigestAuthenticator::DigestAuthenticator(std::function<QString()> cnonce) : _cnonce(std::move(cnonce))
{
    if (!_cnonce)
        _cnonce = [] { return random::hex(8); };
}

void DigestAuthenticator::setChallenge(const DigestChallenge &challenge)
{
    // Must compare before the old challenge is overwritten. The same nonce sent again keeps
    // counting, since the server expects each use of it to carry a higher count. After clear()
    // there is nothing to compare with, so the count restarts too.
    if (!_challenge || _challenge->nonce != challenge.nonce)
        _nc = 0;
    _challenge = challenge;
}

QString DigestAuthenticator::response(const QString &user, const QString &realm, const QString &password,
                                      const QString &method, const QString &uri, const QString &nonce,
                                      const QString &nc, const QString &cnonce, const QString &qop,
                                      const QString &algorithm)
{
    const auto h = [&algorithm](const QString &text) { return digestHash(algorithm, text); };
    const QString ha1 = h(user + QLatin1Char(':') + realm + QLatin1Char(':') + password);
    const QString ha2 = h(method + QLatin1Char(':') + uri);
    // The form without qop leaves out nc and cnonce, so whatever is passed for them has no effect.
    if (qop.isEmpty())
        return h(ha1 + QLatin1Char(':') + nonce + QLatin1Char(':') + ha2);
    return h(ha1 + QLatin1Char(':') + nonce + QLatin1Char(':') + nc + QLatin1Char(':') + cnonce + QLatin1Char(':') +
             qop + QLatin1Char(':') + ha2);
}

// Each call with qop uses up one nonce count, so call it once per request actually sent. The
// method and URI are hashed in, so an answer made for one request does not fit another with a
// different method or URI. Without a challenge both strings of the pair are empty, and the caller
// has to check for that.
std::pair<QString, QString> DigestAuthenticator::authorize(const QString &method, const QString &digestUri,
                                                           const QString &user, const QString &password)
{
    if (!_challenge)
        return {};
    const DigestChallenge &ch = *_challenge;
    const bool withQop = !ch.qop.isEmpty();
    QString value = QStringLiteral("Digest username=") + quote(user) + QStringLiteral(", realm=") + quote(ch.realm) +
                    QStringLiteral(", nonce=") + quote(ch.nonce) + QStringLiteral(", uri=") + quote(digestUri);
    QString nc, cnonce;
    if (withQop) {
        ++_nc;
        // Eight hexadecimal digits, zero-padded: the tenth use of a nonce gives 0000000a. The same
        // text goes into the hash and the header, which must agree.
        nc = QString::number(_nc, 16).rightJustified(8, QLatin1Char('0'));
        cnonce = _cnonce();
    }
    // The hash gets "auth" whatever else was offered, matching the qop=auth written below; parse
    // has already made sure that it is among the offers.
    const QString resp = response(user, ch.realm, password, method, digestUri, ch.nonce, nc, cnonce,
                                  withQop ? QStringLiteral("auth") : QString(), ch.algorithm);
    value += QStringLiteral(", response=\"") + resp + QStringLiteral("\", algorithm=") + ch.algorithm;
    if (!ch.opaque.isEmpty())
        value += QStringLiteral(", opaque=") + quote(ch.opaque);
    if (withQop)
        value += QStringLiteral(", qop=auth, nc=") + nc + QStringLiteral(", cnonce=\"") + cnonce + QLatin1Char('"');
    return {ch.proxy ? QStringLiteral("Proxy-Authorization") : QStringLiteral("Authorization"), value};
}

} // namespace platform::sip
