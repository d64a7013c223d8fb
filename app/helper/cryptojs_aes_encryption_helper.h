#pragma once

#include <QString>

// The enciphered envelope of the per-join API: AES-CBC with PKCS7 padding,
// key and IV the UTF-8 bytes of the first 16 characters of the join's texts.
namespace cryptojs_aes_encryption_helper {

// The standard Base64 text of the enciphered plain text. Throws aes::CipherError
// when the key or IV text is shorter than 16 characters or comes to a length the
// cipher refuses. The result is never printed: it carries session ids and passwords.
QString encryptAES(const QString &plainText, const QString &keyText, const QString &ivText);

} // namespace cryptojs_aes_encryption_helper
