#include "base/aes_cbc.h"

#include <openssl/evp.h>

#include <memory>

namespace {

const EVP_CIPHER *cipherFor(const QByteArray &key, const QByteArray &iv)
{
    if (iv.size() != 16)
        throw aes::CipherError("IV must be 16 bytes, not " + std::to_string(iv.size()));
    switch (key.size()) {
    case 16:
        return EVP_aes_128_cbc();
    case 24:
        return EVP_aes_192_cbc();
    case 32:
        return EVP_aes_256_cbc();
    default:
        throw aes::CipherError("key must be 16, 24 or 32 bytes, not " + std::to_string(key.size()));
    }
}

QByteArray run(bool encrypt, const QByteArray &key, const QByteArray &iv, const QByteArray &input)
{
    const EVP_CIPHER *cipher = cipherFor(key, iv);
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx)
        throw aes::CipherError("cannot make a cipher context");
    const auto *k = reinterpret_cast<const unsigned char *>(key.constData());
    const auto *v = reinterpret_cast<const unsigned char *>(iv.constData());
    if (EVP_CipherInit_ex(ctx.get(), cipher, nullptr, k, v, encrypt ? 1 : 0) != 1)
        throw aes::CipherError("cannot start the cipher");

    QByteArray out(input.size() + 16, Qt::Uninitialized);
    int written = 0;
    int tail = 0;
    auto *o = reinterpret_cast<unsigned char *>(out.data());
    if (EVP_CipherUpdate(ctx.get(), o, &written, reinterpret_cast<const unsigned char *>(input.constData()),
                         static_cast<int>(input.size())) != 1)
        throw aes::CipherError("cipher update failed");
    if (EVP_CipherFinal_ex(ctx.get(), o + written, &tail) != 1)
        throw aes::CipherError(encrypt ? "cipher final failed" : "bad padding");
    out.truncate(written + tail);
    return out;
}

} // namespace

namespace aes {

QByteArray cbcEncrypt(const QByteArray &key, const QByteArray &iv, const QByteArray &plain)
{
    return run(true, key, iv, plain);
}

QByteArray cbcDecrypt(const QByteArray &key, const QByteArray &iv, const QByteArray &cipher)
{
    return run(false, key, iv, cipher);
}

} // namespace aes
