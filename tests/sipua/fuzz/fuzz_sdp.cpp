// libFuzzer target for the session descriptions a peer sends: the media
// layer's reader and writer, its edits, and the facts the agent reads. A
// description that reads must be written in a form that reads again to the
// same text, before and after the edits the media layer makes.
#include "platform/media/sdp.h"
#include "platform/media/sdp_interop.h"
#include "platform/sip/sdp_info.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace platform;

namespace {

QString writtenAgain(const QString &text)
{
    try {
        return sdp::Description::parse(text).toString();
    } catch (const MediaError &e) {
        std::fprintf(stderr, "written description does not read: %s\n%s\n", e.what(), qPrintable(text));
        std::abort();
    }
}

void expectStable(const sdp::Description &description)
{
    const QString written = description.toString();
    if (writtenAgain(written) != written) {
        std::fprintf(stderr, "writing is not stable:\n%s\n", qPrintable(written));
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));

    (void)sip::sdp::read(text);
    (void)sdp::hasVideo(text);

    sdp::Description description;
    try {
        description = sdp::Description::parse(text);
    } catch (const MediaError &) {
        return 0;
    }
    expectStable(description);

    for (const sdp::Media &media : description.media) {
        (void)media.kind();
        (void)media.port();
        (void)media.rejected();
        (void)media.payloadType(QStringLiteral("opus"), 48000);
        (void)media.attributes(QStringLiteral("candidate"));
    }
    (void)description.iceUfrag();
    (void)description.direction(description.indexOf(QStringLiteral("audio")));

    // What is done to a peer's description and to ours: mids filled in,
    // the default candidate written, our own origin.
    sdp::addMissingMids(description);
    sdp::putDefaultCandidates(description);
    sdp::setOrigin(description, QStringLiteral("4242"), 2);
    expectStable(description);

    // The edits of an offer or answer: directions, telephone-event.
    description.setDirection(0, MediaDirection::sendonly);
    for (sdp::Media &media : description.media) {
        const int pt = media.freeDynamicPayloadType(101);
        if (pt >= 0)
            media.addFormat(pt, QStringLiteral("telephone-event/8000"), QStringLiteral("0-16"));
        media.removeAttributes(QStringLiteral("candidate"));
        media.setAttribute(QStringLiteral("mid"), QStringLiteral("0"));
    }
    expectStable(description);
    description.normaliseDirections();
    expectStable(description);
    for (qsizetype i = 0; i < description.media.size(); ++i) {
        if (description.direction(int(i)) != MediaDirection::sendrecv)
            std::abort();
    }
    return 0;
}
