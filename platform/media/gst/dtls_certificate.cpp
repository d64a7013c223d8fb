#include "platform/media/gst/dtls_certificate.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <memory>
#include <utility>

namespace platform::gstmedia {

namespace {

template <auto Free> struct Deleter {
    template <typename T> void operator()(T *p) const { Free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using Certificate = std::unique_ptr<X509, Deleter<X509_free>>;
using Bio = std::unique_ptr<BIO, Deleter<BIO_free>>;

constexpr long kValidDays = 30;

} // namespace

QByteArray newDtlsCertificatePem()
{
    const Key key(EVP_EC_gen("P-256"));
    const Certificate cert(X509_new());
    if (!key || !cert)
        return {};
    unsigned char serial[8];
    if (RAND_bytes(serial, sizeof serial) != 1)
        return {};
    serial[0] &= 0x7f; // a positive serial number
    BIGNUM *bn = BN_bin2bn(serial, sizeof serial, nullptr);
    const bool serialSet = bn && BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
    BN_free(bn);
    X509_NAME *name = X509_get_subject_name(cert.get());
    const bool ok = serialSet && X509_set_version(cert.get(), 2) &&
                    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -24L * 3600) &&
                    X509_gmtime_adj(X509_getm_notAfter(cert.get()), kValidDays * 24L * 3600) &&
                    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                               reinterpret_cast<const unsigned char *>("quorvel"), -1, -1, 0) &&
                    X509_set_issuer_name(cert.get(), name) && X509_set_pubkey(cert.get(), key.get()) &&
                    X509_sign(cert.get(), key.get(), EVP_sha256()) > 0;
    if (!ok)
        return {};
    const Bio bio(BIO_new(BIO_s_mem()));
    if (!bio || !PEM_write_bio_X509(bio.get(), cert.get()) ||
        !PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr))
        return {};
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return size > 0 ? QByteArray(data, qsizetype(size)) : QByteArray();
}

QString certificateFingerprint(const QByteArray &pem, const QString &hash)
{
    static const std::pair<const char *, const EVP_MD *(*)()> kHashes[] = {
        {"sha-1", EVP_sha1},     {"sha-224", EVP_sha224}, {"sha-256", EVP_sha256},
        {"sha-384", EVP_sha384}, {"sha-512", EVP_sha512},
    };
    const EVP_MD *md = nullptr;
    for (const auto &[name, digest] : kHashes)
        if (hash.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            md = digest();
    if (!md || pem.isEmpty())
        return {};
    const Bio bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    const Certificate cert(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (!cert || X509_digest(cert.get(), md, digest, &size) != 1)
        return {};
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), int(size)).toHex(':').toUpper());
}

} // namespace platform::gstmedia
