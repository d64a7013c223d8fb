/*
 * Reaches one verdict from fingerprints and certificates that may come in either order, with a
 * mutex around the shared state. Certificates that come first wait in a list until expect() judges
 * them; later ones are judged on arrival. One mismatch stays decisive until reset(), whatever else
 * matched.
 */
#include "platform/media/gst/peer_certificate_check.h"

#include "platform/media/gst/dtls_certificate.h"

#include <utility>

namespace platform::gstmedia {

PeerCertificateCheck::Verdict PeerCertificateCheck::expect(QList<sdp::Fingerprint> fingerprints)
{
    std::lock_guard guard(_lock);
    _expected = std::move(fingerprints);
    for (const QByteArray &pem : std::as_const(_early)) {
        if (matches(pem))
            ++_accepted;
        else
            _refused = true;
    }
    _early.clear();
    return verdictLocked();
}

PeerCertificateCheck::Verdict PeerCertificateCheck::present(const QByteArray &pem)
{
    std::lock_guard guard(_lock);
    if (!_expected)
        _early.append(pem);
    else if (matches(pem))
        ++_accepted;
    else
        _refused = true;
    return verdictLocked();
}

PeerCertificateCheck::Verdict PeerCertificateCheck::verdict() const
{
    std::lock_guard guard(_lock);
    return verdictLocked();
}

void PeerCertificateCheck::reset()
{
    std::lock_guard guard(_lock);
    _expected.reset();
    _early.clear();
    _accepted = 0;
    _refused = false;
}

PeerCertificateCheck::Verdict PeerCertificateCheck::verdictLocked() const
{
    // Refusal outranks acceptance: two matches and one mismatch leave _accepted at 2, yet the
    // verdict is refused.
    if (_refused)
        return Verdict::refused;
    return _accepted > 0 ? Verdict::accepted : Verdict::pending;
}

bool PeerCertificateCheck::matches(const QByteArray &pem) const
{
    // Needs _expected set and _lock held by the caller. An empty fingerprint list matches no
    // certificate.
    for (const sdp::Fingerprint &f : std::as_const(*_expected)) {
        const QString actual = certificateFingerprint(pem, f.hash);
        // Without the isEmpty() test, an empty result would equal an empty f.value.
        if (!actual.isEmpty() && actual.compare(f.value, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace platform::gstmedia
