#include "platform/media/rtp_dtmf.h"

#include <algorithm>

namespace platform::dtmf {

namespace {
constexpr int kVolume = 10; // -10 dBm0
constexpr int kEndRepeats = 3;
constexpr int kPauseMs = 2000;

quint32 units(int ms, int clockRate)
{
    return quint32(qint64(std::max(ms, 0)) * clockRate / 1000);
}
} // namespace

int eventCode(QChar tone)
{
    static const QString tones = QStringLiteral("0123456789*#ABCD");
    return int(tones.indexOf(tone.toUpper()));
}

QByteArray eventPayload(int event, bool end, int volume, quint16 duration)
{
    QByteArray p(4, '\0');
    p[0] = char(event & 0xff);
    p[1] = char((end ? 0x80 : 0x00) | (volume & 0x3f));
    p[2] = char(duration >> 8);
    p[3] = char(duration & 0xff);
    return p;
}

bool Sender::enqueue(const QString &tones, int durationMs, int gapMs, int clockRate)
{
    // The limits WebRTC applies to insertDTMF.
    durationMs = std::clamp(durationMs, 40, 6000);
    gapMs = std::max(gapMs, 30);
    std::deque<Item> items;
    for (const QChar c : tones) {
        if (c == QLatin1Char(',')) {
            items.push_back({-1, units(kPauseMs, clockRate), 0});
            continue;
        }
        const int code = eventCode(c);
        if (code < 0)
            return false;
        items.push_back({code, units(durationMs, clockRate), units(gapMs, clockRate)});
    }
    _queue.insert(_queue.end(), items.begin(), items.end());
    return true;
}

void Sender::clear()
{
    _queue.clear();
    _phase = Phase::idle;
}

Sender::Packet Sender::process(quint32 timestamp, quint32 packetDuration)
{
    const quint32 elapsed = timestamp - _start + packetDuration; // modulo 2^32, as RTP time is
    switch (_phase) {
    case Phase::gap:
    case Phase::pause:
        if (elapsed - packetDuration < _until)
            return {};
        _phase = Phase::idle;
        [[fallthrough]];
    case Phase::idle: {
        if (_queue.empty())
            return {};
        _current = _queue.front();
        _queue.pop_front();
        _start = timestamp;
        if (_current.event < 0) {
            _phase = Phase::pause;
            _until = _current.duration;
            return {};
        }
        _phase = Phase::tone;
        _endsSent = 0;
        _lastDuration = quint16(std::min<quint32>(packetDuration, 0xffff));
        const bool done = packetDuration >= _current.duration;
        if (done) {
            _phase = Phase::ending;
            _endsSent = 1;
        }
        return {true, true, _start, eventPayload(_current.event, done, kVolume, _lastDuration)};
    }
    case Phase::tone: {
        _lastDuration = quint16(std::min<quint32>(elapsed, 0xffff));
        const bool done = elapsed >= _current.duration;
        if (done) {
            _phase = Phase::ending;
            _endsSent = 1;
        }
        return {true, false, _start, eventPayload(_current.event, done, kVolume, _lastDuration)};
    }
    case Phase::ending: {
        if (_endsSent >= kEndRepeats) {
            _phase = Phase::gap;
            // The gap counts from the end of the tone.
            _until = quint32(_lastDuration) + _current.gap;
            if (elapsed - packetDuration >= _until)
                return process(timestamp, packetDuration);
            return {};
        }
        ++_endsSent;
        return {true, false, _start, eventPayload(_current.event, true, kVolume, _lastDuration)};
    }
    }
    return {};
}

std::optional<int> Receiver::feed(quint32 timestamp, const uchar *payload, qsizetype size)
{
    if (!payload || size < 4)
        return std::nullopt;
    if (_lastTimestamp && *_lastTimestamp == timestamp)
        return std::nullopt;
    const int event = payload[0];
    if (event > 15) // tones only; other events (RFC 4734) are not reported
        return std::nullopt;
    _lastTimestamp = timestamp;
    return event;
}

} // namespace platform::dtmf
