#pragma once

#include "platform/media/sdp.h"

#include <QByteArray>
#include <QList>

#include <mutex>
#include <optional>

namespace platform::gstmedia {

// Matches the certificates a peer presents in the DTLS handshakes of one
// session with the a=fingerprint of the description it sent (RFC 5763 5,
// RFC 8122 5): the certificates come on GStreamer's threads, the
// description on the Qt thread, in either order; the verdict falls when
// both are in. A certificate is accepted when it matches one of the
// fingerprints whose hash function we know; case does not count.
// Thread-safe.
class PeerCertificateCheck final {
public:
    enum class Verdict { pending, accepted, refused };

    // The fingerprints of the peer's description.
    Verdict expect(QList<sdp::Fingerprint> fingerprints);
    // The certificate (PEM) of one handshake.
    Verdict present(const QByteArray &pem);
    // Accepted once at least one certificate came and each one matched.
    [[nodiscard]] Verdict verdict() const;
    // For a new session.
    void reset();

private:
    [[nodiscard]] Verdict verdictLocked() const;
    [[nodiscard]] bool matches(const QByteArray &pem) const;

    mutable std::mutex _lock;
    std::optional<QList<sdp::Fingerprint>> _expected;
    QList<QByteArray> _early; // certificates that came before the description
    int _accepted = 0;
    bool _refused = false;
};

} // namespace platform::gstmedia
