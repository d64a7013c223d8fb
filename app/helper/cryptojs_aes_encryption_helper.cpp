#include "app/helper/cryptojs_aes_encryption_helper.h"

#include "base/aes_cbc.h"

namespace cryptojs_aes_encryption_helper {

namespace {

QByteArray first16(const QString &text, const char *what)
{
    if (text.size() < 16)
        throw aes::CipherError(std::string(what) + " text is shorter than 16 characters");
    return text.left(16).toUtf8();
}

} // namespace

QString encryptAES(const QString &plainText, const QString &keyText, const QString &ivText)
{
    const QByteArray key = first16(keyText, "key");
    const QByteArray iv = first16(ivText, "IV");
    return QString::fromLatin1(aes::cbcEncrypt(key, iv, plainText.toUtf8()).toBase64());
}

} // namespace cryptojs_aes_encryption_helper
