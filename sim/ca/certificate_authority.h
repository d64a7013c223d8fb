#pragma once

#include <QByteArray>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>

#include <map>
#include <memory>

namespace sim {

// A leaf certificate and its private key, both PEM.
struct IssuedCertificate {
    QByteArray certPem;
    QByteArray keyPem;

    [[nodiscard]] QSslCertificate certificate() const;
    [[nodiscard]] QSslKey key() const;
};

// Where writePair put a leaf's files.
struct CertificateFiles {
    QString certFile; // DIR/<host>.crt
    QString keyFile;  // DIR/<host>.key, readable by its owner only
    QString caFile;   // DIR/ca.pem
};

// The simulator's own certificate authority. Its key is made at construction
// and lives only in memory, so nothing secret is ever committed or kept: every
// run has a fresh CA, and clients trust it through its PEM (QUORVEL_CA_FILE).
// It signs server certificates for loopback hosts only, since all it serves
// is a machine-local simulation.
class CertificateAuthority final {
public:
    // Throws std::runtime_error when OpenSSL cannot make the key or certificate.
    CertificateAuthority();
    ~CertificateAuthority();
    CertificateAuthority(const CertificateAuthority &) = delete;
    CertificateAuthority &operator=(const CertificateAuthority &) = delete;

    // The authority of this process's simulators and test servers, made at
    // the first call: a client in the process trusts it once, however many
    // servers come and go (a change of trust drops the client's kept
    // connections, which stalls while they end).
    static CertificateAuthority &shared();

    [[nodiscard]] QByteArray caPem() const;
    [[nodiscard]] QSslCertificate caCertificate() const;

    // A server certificate for host: "localhost" or a loopback address literal
    // (127.0.0.0/8, ::1). 127.0.0.1, ::1 and localhost get one certificate
    // naming all three; any other loopback address gets its own. The same host
    // gets the same certificate for the life of the authority.
    // Throws std::invalid_argument for any other host.
    IssuedCertificate issue(const QString &host);

    // A server certificate with exactly these names, for tests of how a
    // client checks them: commonName as the subject's CN, alternativeNames
    // in OpenSSL's list form ("IP:127.0.0.5,DNS:a.test"; none when empty).
    // Not kept: each call makes a new one.
    IssuedCertificate issueNamed(const QByteArray &commonName, const QByteArray &alternativeNames);

    // Writes the leaf for host as DIR/<host>.crt and DIR/<host>.key, and the
    // CA as DIR/ca.pem (DIR is made when missing), for servers that read
    // files (Kamailio's tls module). Throws std::runtime_error on a write failure.
    CertificateFiles writePair(const QString &host, const QString &dir);

    // localhost or a loopback address literal.
    [[nodiscard]] static bool isLoopbackHost(const QString &host);

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
    std::map<QString, IssuedCertificate> _issued;
};

} // namespace sim
