#pragma once

#include <QByteArray>

#include <stdexcept>
#include <string>

// AES in CBC mode with PKCS7 padding, on raw key and IV bytes. Shared by the
// app's enciphered envelope and the simulator that reads it.
namespace aes {

// A key or IV of a length the cipher refuses, or a cipher text that does not
// decrypt. The message never carries key, IV or text.
class CipherError final : public std::runtime_error {
public:
    explicit CipherError(const std::string &what) : std::runtime_error(what) {}
};

// key: 16, 24 or 32 bytes (AES-128/192/256); iv: exactly 16 bytes.
QByteArray cbcEncrypt(const QByteArray &key, const QByteArray &iv, const QByteArray &plain);
QByteArray cbcDecrypt(const QByteArray &key, const QByteArray &iv, const QByteArray &cipher);

} // namespace aes
