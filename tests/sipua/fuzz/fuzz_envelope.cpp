// libFuzzer target for the enciphered envelope of the per-join API. The first
// octet picks what the rest is: a request body as the PBX opens it, a
// request the app enciphers (which must open to the same JSON), or cipher
// text to decipher. Nothing but a refusal or CipherError may come of it.
#include "app/helper/cryptojs_aes_encryption_helper.h"
#include "base/aes_cbc.h"
#include "sim/pbx/pbx_envelope.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

const QString key = QStringLiteral("0123456789abcdef-rest-of-the-key");
const QString iv = QStringLiteral("fedcba9876543210-rest-of-the-iv");

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray rest(reinterpret_cast<const char *>(data + 1), static_cast<qsizetype>(size - 1));
    switch (data[0] % 3) {
    case 0: {
        const sim::pbx::Envelope envelope = sim::pbx::openEnvelope(rest, key, iv);
        if (envelope.json.has_value() == !envelope.refusal.isEmpty())
            std::abort(); // either a request or the reason there is none
        break;
    }
    case 1: {
        const Json request = parseJsonOrDiscarded(rest);
        if (request.is_discarded())
            break;
        const QByteArray text = dumpJson(request);
        const QString cipher = cryptojs_aes_encryption_helper::encryptAES(QString::fromUtf8(text), key, iv);
        const QByteArray body = dumpJson(Json::object({{"data", cipher.toStdString()}}));
        const sim::pbx::Envelope envelope = sim::pbx::openEnvelope(body, key, iv);
        if (!envelope.json || dumpJson(*envelope.json) != text) {
            std::fprintf(stderr, "the envelope of %s opens otherwise: %s\n", text.constData(),
                         qPrintable(envelope.refusal));
            std::abort();
        }
        break;
    }
    default:
        try {
            (void)aes::cbcDecrypt(key.left(16).toUtf8(), iv.left(16).toUtf8(), rest);
        } catch (const aes::CipherError &) {
        }
        try {
            // Key and IV texts of any length and any characters, as a join holds them.
            (void)cryptojs_aes_encryption_helper::encryptAES(QStringLiteral("{}"), QString::fromUtf8(rest),
                                                             QString::fromUtf8(rest).repeated(2));
        } catch (const aes::CipherError &) {
        }
    }
    return 0;
}
