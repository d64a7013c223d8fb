#pragma once

#include "platform/media/sdp.h"

#include <QList>
#include <QString>

#include <optional>

// What our descriptions and webrtcbin need to meet peers that are not
// webrtcbin: peers without BUNDLE or "a=mid" (RFC 5888 makes mids optional,
// RFC 8843 7.4 lets either side go on unbundled), complete descriptions with
// the default candidate in "m=" and "c=" (RFC 8839 5.1), and an origin line
// of our own (RFC 3264 5 and 8).
namespace platform::sdp {

// Why a remote description cannot be taken at all, with the warning code a
// SIP refusal gives for it (RFC 3261 20.43): 302 (no ICE with DTLS-SRTP
// transport) or 305 (no Opus audio).
struct Refusal {
    int warnCode = 399;
    QString text;
};
[[nodiscard]] std::optional<Refusal> refusalOf(const Description &remote);

// The sections whose "a=mid" is missing or empty.
[[nodiscard]] QList<int> sectionsWithoutMid(const Description &d);
// webrtcbin (1.22) takes no section without a mid. A peer's offer gets one
// for every section that lacks it, unique within the description; a peer's
// answer gets the mids of our offer, section by section (RFC 3264 6: the
// answer's sections are the offer's, in order).
void addMissingMids(Description &offer);
void takeMidsOf(Description &answer, const Description &ourOffer);
// Our answer names no mid and no BUNDLE group that the peer's offer (as
// sent) did not: a peer without them could not read them, and without a
// group in the offer every section keeps its own transport. Its group
// holds only sections that the offer's group held and that the answer
// takes (RFC 8843 7.3).
void matchOffersGrouping(Description &answer, const Description &theirOffer);

// Whether we take a format of a peer's section: Opus audio, VP8 video.
[[nodiscard]] bool takesAnyFormat(const Media &offered);
// The sections of a peer's offer that our answer rejects (RFC 3264 6):
// those it offered on port 0, and those with no format we take.
[[nodiscard]] QList<int> sectionsToReject(const Description &offer);
// webrtcbin (1.22) makes a transport for every section of an offer, and
// its connection is up only when all of them are: a section our answer
// rejects goes, as webrtcbin sees the offer, into the BUNDLE group of the
// first section we take, on a port, so that it adds no transport of its own.
void bundleRejectedSections(Description &offer, const QList<int> &rejected);
// A section as an answer that rejects the offered one: port 0, the
// offer's formats, its mid, and no candidates. It names the ICE and DTLS
// attributes of `ours` (a section of our answer), which peers on webrtcbin
// ask of every section.
[[nodiscard]] Media rejectedAnswer(const Media &offered, const Media &ours);

// One ICE candidate line's fields (RFC 8839 5.1): "candidate:<foundation>
// <component> <transport> <priority> <address> <port> typ <type> ...".
struct Candidate {
    int component = 0;
    QString transport;
    quint32 priority = 0;
    QString address;
    int port = 0;
    QString type;
};
[[nodiscard]] std::optional<Candidate> parseCandidate(const QString &value);

// The default candidate of each section that has candidates goes into its
// "m=" port and "c=" address, and its RTCP candidate into "a=rtcp" where
// that differs (RFC 8839 5.1). The default is the one most likely to work
// from anywhere: relayed, then reflexive, then host, the highest priority
// first. A bundled section without candidates of its own takes the default
// of the transport whose ICE credentials it shares; one with neither stays
// as it is.
void putDefaultCandidates(Description &d);

// The "o=" line made ours: "o=- <sessionId> <version> IN IP4|IP6 <address>",
// the address being that of the first section's "c=" line (0.0.0.0 when
// it has none).
void setOrigin(Description &d, const QString &sessionId, quint64 version);
// Whether two descriptions say the same, their "o=" lines aside.
[[nodiscard]] bool sameApartFromOrigin(const Description &a, const Description &b);

} // namespace platform::sdp
