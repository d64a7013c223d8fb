#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <deque>
#include <optional>

namespace platform::dtmf {

// RFC 4733 event code of a tone character ("0"-"9", "*", "#", "A"-"D"), or -1.
int eventCode(QChar tone);

// The 4-byte telephone-event payload: event, end bit, volume (-dBm0), duration.
QByteArray eventPayload(int event, bool end, int volume, quint16 duration);

// Sends tones in the audio stream by replacing audio packets with
// telephone-event packets of the same SSRC and sequence (RFC 4733 lets the
// sender suppress audio during an event). Fed with every outgoing audio
// packet; not thread-safe (the caller locks).
class Sender {
public:
    struct Packet {
        bool replace = false; // false: send the audio packet as it is
        bool marker = false;
        quint32 timestamp = 0;
        QByteArray payload;
    };

    // False (and nothing queued) when a character is not a tone or ",".
    bool enqueue(const QString &tones, int durationMs, int gapMs, int clockRate);
    [[nodiscard]] bool idle() const { return _queue.empty() && _phase == Phase::idle; }
    void clear();

    // timestamp and duration of the audio packet, in RTP clock units.
    Packet process(quint32 timestamp, quint32 packetDuration);

private:
    struct Item {
        int event = -1; // -1: pause
        quint32 duration = 0;
        quint32 gap = 0;
    };
    enum class Phase { idle, tone, ending, gap, pause };

    std::deque<Item> _queue;
    Phase _phase = Phase::idle;
    Item _current;
    quint32 _start = 0;
    quint32 _until = 0; // end of a gap or pause, relative to _start
    quint16 _lastDuration = 0;
    int _endsSent = 0;
};

// Reports each event once from the telephone-event packets received: a new
// event is one with a new RTP timestamp (every packet of an event repeats it).
class Receiver {
public:
    std::optional<int> feed(quint32 timestamp, const uchar *payload, qsizetype size);

private:
    std::optional<quint32> _lastTimestamp;
};

} // namespace platform::dtmf
