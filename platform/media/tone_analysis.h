#pragma once

#include "platform/media/media_stream.h"

#include <QtGlobal>

#include <cstddef>
#include <vector>

namespace platform::tone {

// Power of one frequency in a block of samples (Goertzel).
double power(const qint16 *samples, std::size_t count, int sampleRate, double frequency);

struct Peak {
    double frequency = 0; // Hz; 0 when the block is silent
    double share = 0;     // the peak's part of the block's energy, 0…1 (1: a pure tone)
    double rms = 0;       // of the block, in sample units
};

// The strongest frequency between `low` and `high` Hz, searched in `step` Hz.
Peak dominant(const qint16 *samples, std::size_t count, int sampleRate, double low = 100, double high = 4000,
              double step = 5);

// Keeps the latest samples of an audio track and measures them.
class Meter {
public:
    explicit Meter(std::size_t window = 9600);

    void feed(const AudioChunk &chunk);
    void reset();

    [[nodiscard]] quint64 samplesSeen() const { return _seen; }
    [[nodiscard]] bool full() const { return _samples.size() >= _window; }
    [[nodiscard]] Peak peak() const;

private:
    std::size_t _window;
    int _rate = 48000;
    std::vector<qint16> _samples;
    quint64 _seen = 0;
};

} // namespace platform::tone
