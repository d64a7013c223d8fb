#include "sim/pbx/pbx_envelope.h"

#include "base/aes_cbc.h"

namespace sim::pbx {

Envelope openEnvelope(const QByteArray &body, const QString &key, const QString &iv)
{
    Envelope envelope;
    const Json outer = parseJsonOrDiscarded(body);
    if (!outer.is_object() || outer.size() != 1 || !outer.contains("data") || !outer["data"].is_string()) {
        envelope.refusal = QStringLiteral("not an envelope {\"data\": text}");
        return envelope;
    }
    envelope.shaped = true;
    const QByteArray cipher = QByteArray::fromBase64(QByteArray::fromStdString(outer["data"].get<std::string>()),
                                                     QByteArray::AbortOnBase64DecodingErrors);
    try {
        const QByteArray plain = aes::cbcDecrypt(key.left(16).toUtf8(), iv.left(16).toUtf8(), cipher);
        Json decoded = parseJsonOrDiscarded(plain);
        if (decoded.is_discarded())
            envelope.refusal = QStringLiteral("the deciphered text is not JSON");
        else
            envelope.json = std::move(decoded);
    } catch (const aes::CipherError &) {
        envelope.refusal = QStringLiteral("does not decipher with this PBX's key and IV");
    }
    return envelope;
}

} // namespace sim::pbx
