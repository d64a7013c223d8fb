#pragma once

#include <QString>

#include <functional>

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

} // namespace tls
