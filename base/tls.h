#pragma once

#include <QString>

#include <functional>

class QSslCertificate;

namespace tls {

// Adds the certificates of the PEM file named by QUORVEL_CA_FILE (when set)
// to the default TLS configuration, so that every verified connection of the
// process trusts them as well as the system's roots. Verification is never
// switched off. Returns false when the setting names a file with no certificate.
bool installCaFromEnvironment();

// The same for a given file; used by tests that start their own servers. A
// file whose certificates are all trusted already changes nothing.
bool installCaFile(const QString &path);

// Called after every change of the trusted certificates, so that a holder of
// kept connections (made under the earlier set) can drop them.
void whenTrustChanges(std::function<void()> listener);

// Whether a server's certificate names host (a DNS name or an address
// literal). The TLS library's own check also takes the subject's common name
// when the subject-alternative names say otherwise; here, as RFC 6125 asks,
// a certificate with any DNS or IP alternative name is matched against those
// alone, and the common name counts only on a certificate without them. A
// wildcard is a whole leftmost label ("*.example.com") and never matches an
// address.
[[nodiscard]] bool certificateNamesHost(const QSslCertificate &certificate, const QString &host);

// Empty when certificate names host; otherwise the reason a connection to
// host is refused, for its error.
[[nodiscard]] QString hostNameRefusal(const QSslCertificate &certificate, const QString &host);

} // namespace tls
