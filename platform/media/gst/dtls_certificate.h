#pragma once

#include <QByteArray>
#include <QString>

namespace platform::gstmedia {

// A new self-signed certificate with its private key (ECDSA P-256), as one
// PEM text for GStreamer's DTLS elements; empty when OpenSSL fails. Each
// connection takes one, and so does a session made anew for a peer's ICE
// restart, so that its DTLS association is a new one to the peer too
// (RFC 8842 5: a changed fingerprint). The text holds a private key: it is
// never printed.
QByteArray newDtlsCertificatePem();

// The fingerprint of the first certificate in a PEM text, as a=fingerprint
// writes it (RFC 8122 5: upper-case hex pairs joined by colons), with the
// hash function named as there ("sha-1", "sha-224", "sha-256", "sha-384",
// "sha-512", in any case); empty for another hash or no certificate.
QString certificateFingerprint(const QByteArray &pem, const QString &hash);

} // namespace platform::gstmedia
