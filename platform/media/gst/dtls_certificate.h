#pragma once

#include <QByteArray>

namespace platform::gstmedia {

// A new self-signed certificate with its private key (ECDSA P-256), as one
// PEM text for GStreamer's DTLS elements; empty when OpenSSL fails. A
// session made anew for a peer's ICE restart takes one, so that its DTLS
// association is a new one to the peer too (RFC 8842 5: a changed
// fingerprint). The text holds a private key: it is never printed.
QByteArray newDtlsCertificatePem();

} // namespace platform::gstmedia
