/*
 * Builds an in-memory certificate authority with OpenSSL and issues TLS server certificates for
 * loopback hosts, handed out as PEM or as Qt's SSL types. The constructor makes a self-signed CA,
 * and issue and issueNamed then sign leaf certificates with its key. Both kinds start in
 * newCertificate, which leaves issuer, extensions and signature to the caller, and the signature
 * has to come last because it covers the rest. issue keeps its results in a map by canonical
 * address, and writePair puts such a result on disk. OpenSSL failures become exceptions through
 * check and fail, while the unique_ptr aliases free the handles on the way out.
 */
#include "sim/ca/certificate_authority.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QSaveFile>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdexcept>
#include <string>

namespace sim {

namespace {

// 365 days is 31,536,000 seconds. It is counted from now, not from notBefore, so the whole
// validity span is one hour longer. X509_gmtime_adj takes a long, hence the L.
constexpr long kValiditySeconds = 365L * 24 * 3600;

struct KeyFree {
    void operator()(EVP_PKEY *k) const { EVP_PKEY_free(k); }
};
struct CertFree {
    void operator()(X509 *c) const { X509_free(c); }
};
struct BioFree {
    void operator()(BIO *b) const { BIO_free(b); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using CertPtr = std::unique_ptr<X509, CertFree>;
using BioPtr = std::unique_ptr<BIO, BioFree>;

// Being noreturn, it can end a branch of a function that returns a value.
[[noreturn]] void fail(const char *what)
{
    throw std::runtime_error(std::string("certificate authority: ") + what);
}

// For OpenSSL calls that report success as exactly 1. Some of them return negative values on
// error, so a plain test for non-zero would let those pass.
void check(int ok, const char *what)
{
    if (ok != 1)
        fail(what);
}

KeyPtr newKey()
{
    KeyPtr key(EVP_EC_gen("P-256"));
    if (!key)
        fail("cannot make a key");
    return key;
}

// Gives the certificate a 127-bit random serial: 16 random bytes with the top bit cleared. Being
// random, serials need no counter shared between certificates.
void setSerial(X509 *cert)
{
    unsigned char bytes[16];
    check(RAND_bytes(bytes, sizeof bytes), "no random serial");
    bytes[0] &= 0x7f; // a positive serial
    BIGNUM *bn = BN_bin2bn(bytes, sizeof bytes, nullptr);
    if (!bn)
        fail("serial");
    // Writes into the serial the certificate already owns, so the returned pointer must not be
    // freed. bn is released before the result is tested, so a failure does not leak it.
    ASN1_INTEGER *serial = BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert));
    BN_free(bn);
    if (!serial)
        fail("serial");
}

// A length of -1 makes OpenSSL measure the text up to its terminating NUL, which QByteArray
// provides. The last two arguments append each entry as a separate part of the name, so O comes
// before CN.
void setName(X509_NAME *name, const QByteArray &commonName)
{
    check(X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8,
                                     reinterpret_cast<const unsigned char *>("Quorvel simulator"), -1, -1, 0),
          "subject");
    check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                     reinterpret_cast<const unsigned char *>(commonName.constData()), -1, -1, 0),
          "subject");
}

void addExtension(X509 *cert, X509V3_CTX *ctx, int nid, const char *value)
{
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, ctx, nid, value);
    if (!ext)
        fail("extension");
    // X509_add_ext stores its own copy, so ext is freed here whether or not the call succeeded.
    // The result is held in ok because check may throw.
    const int ok = X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
    check(ok, "extension");
}

// The part that CA and leaf certificates share. key is only borrowed: the caller keeps it, and for
// the CA it is also the signing key.
CertPtr newCertificate(EVP_PKEY *key, const QByteArray &commonName)
{
    CertPtr cert(X509_new());
    if (!cert)
        fail("out of memory");
    // Versions count from zero, so 2 means X.509 v3, the version that allows extensions.
    check(X509_set_version(cert.get(), 2), "version");
    setSerial(cert.get());
    // An hour of slack for clocks that differ between processes.
    if (!X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600) ||
        !X509_gmtime_adj(X509_getm_notAfter(cert.get()), kValiditySeconds))
        fail("validity");
    check(X509_set_pubkey(cert.get(), key), "public key");
    setName(X509_get_subject_name(cert.get()), commonName);
    return cert;
}

QByteArray bioBytes(BIO *bio)
{
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    // data points into the BIO's own buffer. This constructor copies the bytes, so the result
    // outlives the BIO.
    return QByteArray(data, static_cast<qsizetype>(size));
}

QByteArray certPem(X509 *cert)
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    check(PEM_write_bio_X509(bio.get(), cert), "PEM");
    return bioBytes(bio.get());
}

QByteArray keyPem(EVP_PKEY *key)
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    // No cipher and no passphrase are given, so the PEM is plain and IssuedCertificate::key can
    // load it without a password.
    check(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr), "PEM");
    return bioBytes(bio.get());
}

// Compares text exactly, so it expects the canonical spelling that issue prepares.
bool isMainLoopback(const QString &host)
{
    return host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1") || host == QLatin1String("::1");
}

// QSaveFile writes to a temporary file and commit renames it, so a reader finds the old content or
// the complete new one. A failed write also makes commit return false, which is why write itself
// is not tested.
void writeFile(const QString &path, const QByteArray &data, bool ownerOnly)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        fail("cannot write a certificate file");
    // Set before any data is written, so the key's bytes go into a file that is already
    // restricted.
    if (ownerOnly)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(data);
    if (!file.commit())
        fail("cannot write a certificate file");
}

} // namespace

// Keeps the OpenSSL types out of the header. pem is encoded once, after signing, and has to match
// cert.
struct CertificateAuthority::Impl {
    KeyPtr key;
    CertPtr cert;
    QByteArray pem;
};

QSslCertificate IssuedCertificate::certificate() const
{
    return QSslCertificate(certPem, QSsl::Pem);
}

QSslKey IssuedCertificate::key() const
{
    return QSslKey(keyPem, QSsl::Ec, QSsl::Pem);
}

CertificateAuthority::CertificateAuthority() : _impl(std::make_unique<Impl>())
{
    _impl->key = newKey();
    // A per-run name, so that two simulators' CAs are never taken for one another.
    unsigned char tag[6];
    check(RAND_bytes(tag, sizeof tag), "random");
    const QByteArray name = "Quorvel simulator CA " + QByteArray(reinterpret_cast<char *>(tag), sizeof tag).toHex();
    _impl->cert = newCertificate(_impl->key.get(), name);
    X509 *cert = _impl->cert.get();
    // Issuer equals subject, and the signature below uses the CA's own key: this is what makes it
    // self-signed.
    check(X509_set_issuer_name(cert, X509_get_subject_name(cert)), "issuer");

    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The CA is both issuer and subject here. The "hash" identifier below is computed from the
    // subject's public key, so that key must already be set.
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    // A path length of 0 lets this CA sign leaf certificates but no further CA below it.
    addExtension(cert, &ctx, NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
    addExtension(cert, &ctx, NID_key_usage, "critical,keyCertSign,cRLSign");
    addExtension(cert, &ctx, NID_subject_key_identifier, "hash");
    // X509_sign returns the signature's size on success, not 1, so check cannot be used.
    if (X509_sign(cert, _impl->key.get(), EVP_sha256()) <= 0)
        fail("cannot sign the CA certificate");
    _impl->pem = certPem(cert);
}

CertificateAuthority::~CertificateAuthority() = default;

CertificateAuthority &CertificateAuthority::shared()
{
    // Never destroyed: OpenSSL may already be cleaned up when statics end.
    static auto *authority = new CertificateAuthority();
    return *authority;
}

QByteArray CertificateAuthority::caPem() const
{
    return _impl->pem;
}

QSslCertificate CertificateAuthority::caCertificate() const
{
    return QSslCertificate(_impl->pem, QSsl::Pem);
}

bool CertificateAuthority::isLoopbackHost(const QString &host)
{
    if (host == QLatin1String("localhost"))
        return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

IssuedCertificate CertificateAuthority::issue(const QString &host)
{
    if (!isLoopbackHost(host))
        throw std::invalid_argument("certificate authority: not a loopback host: " + host.toStdString());
    // One canonical text per address, so that "127.000.0.2"-style spellings share a certificate.
    QString canonical = host;
    // "localhost" is not an address literal, and QHostAddress would turn it into an empty text.
    if (host != QLatin1String("localhost"))
        canonical = QHostAddress(host).toString();
    if (isMainLoopback(canonical))
        canonical = QStringLiteral("127.0.0.1");
    if (auto found = _issued.find(canonical); found != _issued.end())
        return found->second;

    const QByteArray names =
        isMainLoopback(canonical) ? QByteArray("DNS:localhost,IP:127.0.0.1,IP:::1") : "IP:" + canonical.toLatin1();
    IssuedCertificate issued = issueNamed(canonical.toUtf8(), names);
    // Stored only after signing succeeded, so an exception leaves no entry and a later call tries
    // again.
    _issued.emplace(canonical, issued);
    return issued;
}

IssuedCertificate CertificateAuthority::issueNamed(const QByteArray &commonName, const QByteArray &alternativeNames)
{
    KeyPtr key = newKey();
    CertPtr cert = newCertificate(key.get(), commonName);
    check(X509_set_issuer_name(cert.get(), X509_get_subject_name(_impl->cert.get())), "issuer");

    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // Issuer and subject differ here: the leaf's key identifier comes from its own key, the
    // authority key identifier from the CA certificate.
    X509V3_set_ctx(&ctx, _impl->cert.get(), cert.get(), nullptr, nullptr, 0);
    addExtension(cert.get(), &ctx, NID_basic_constraints, "critical,CA:FALSE");
    addExtension(cert.get(), &ctx, NID_key_usage, "critical,digitalSignature");
    addExtension(cert.get(), &ctx, NID_ext_key_usage, "serverAuth");
    addExtension(cert.get(), &ctx, NID_subject_key_identifier, "hash");
    // "always" makes this fail when the issuer has no subject key identifier, so it relies on the
    // one the constructor adds to the CA.
    addExtension(cert.get(), &ctx, NID_authority_key_identifier, "keyid:always");
    if (!alternativeNames.isEmpty())
        addExtension(cert.get(), &ctx, NID_subject_alt_name, alternativeNames.constData());
    if (X509_sign(cert.get(), _impl->key.get(), EVP_sha256()) <= 0)
        fail("cannot sign a certificate");
    return IssuedCertificate{certPem(cert.get()), keyPem(key.get())};
}

CertificateFiles CertificateAuthority::writePair(const QString &host, const QString &dir)
{
    const IssuedCertificate issued = issue(host);
    if (!QDir().mkpath(dir))
        fail("cannot make the certificate folder");
    // The host passed the loopback check, so its canonical text holds no path separator.
    const QString name = host == QLatin1String("localhost") ? host : QHostAddress(host).toString();
    const QString base = QDir(dir).filePath(name);
    CertificateFiles files{base + QStringLiteral(".crt"), base + QStringLiteral(".key"),
                           QDir(dir).filePath(QStringLiteral("ca.pem"))};
    writeFile(files.certFile, issued.certPem, false);
    writeFile(files.keyFile, issued.keyPem, true);
    writeFile(files.caFile, _impl->pem, false);
    return files;
}

} // namespace sim
