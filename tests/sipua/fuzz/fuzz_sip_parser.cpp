// libFuzzer target for everything the agent reads from the network: SIP
// messages, URIs, name-addr and Via lists, digest challenges and WebSocket
// frames. Besides never crashing, a message that parses must be written
// back in a form that parses again to the same text.
#include "platform/sip/digest.h"
#include "platform/sip/headers.h"
#include "platform/sip/message.h"
#include "platform/sip/ws_frame.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace platform::sip;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));

    const ParseResult first = parseMessage(bytes);
    if (first.message) {
        const QByteArray written = first.message->serialize();
        const ParseResult second = parseMessage(written);
        if (!second.message) {
            std::fprintf(stderr, "written message does not parse: %s\n%s\n", qPrintable(second.error),
                         written.constData());
            std::abort();
        }
        if (second.message->serialize() != written) {
            std::fprintf(stderr, "writing is not stable:\n%s\n---\n%s\n", written.constData(),
                         second.message->serialize().constData());
            std::abort();
        }
    }

    const QString text = QString::fromUtf8(bytes);
    if (auto uri = Uri::parse(text)) {
        if (!Uri::parse(uri->toString()))
            std::abort();
    }
    (void)parseNameAddrList(text);
    (void)parseVias(text);
    (void)parseCSeq(text);
    (void)DigestChallenge::parse(text, false);
    (void)targetUri(text, QStringLiteral("pbx.example"));

    ws::Decoder decoder(4096);
    qsizetype total = 0;
    decoder.onMessage = [&total](const QByteArray &m, bool) { total += m.size(); };
    decoder.feed(bytes);
    if (total > static_cast<qsizetype>(size))
        std::abort();
    return 0;
}
