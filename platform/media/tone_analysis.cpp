#include "platform/media/tone_analysis.h"

#include <cmath>
#include <numbers>

namespace platform::tone {

double power(const qint16 *samples, std::size_t count, int sampleRate, double frequency)
{
    const double w = 2.0 * std::numbers::pi * frequency / sampleRate;
    const double coeff = 2.0 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double s = samples[i] + coeff * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return s1 * s1 + s2 * s2 - coeff * s1 * s2;
}

Peak dominant(const qint16 *samples, std::size_t count, int sampleRate, double low, double high, double step)
{
    Peak peak;
    if (count == 0 || sampleRate <= 0)
        return peak;
    double energy = 0;
    for (std::size_t i = 0; i < count; ++i)
        energy += double(samples[i]) * samples[i];
    peak.rms = std::sqrt(energy / count);
    if (energy <= 0)
        return peak;
    double best = -1;
    for (double f = low; f <= high; f += step) {
        const double p = power(samples, count, sampleRate, f);
        if (p > best) {
            best = p;
            peak.frequency = f;
        }
    }
    // Between the grid's steps, a finer look around the best one.
    const double coarse = peak.frequency;
    for (double f = coarse - step; f <= coarse + step; f += step / 10) {
        const double p = power(samples, count, sampleRate, f);
        if (p > best) {
            best = p;
            peak.frequency = f;
        }
    }
    // For a sine of amplitude a: |X|² ≈ (a·N/2)² and the energy ≈ N·a²/2.
    peak.share = std::min(1.0, 2.0 * best / (double(count) * energy));
    return peak;
}

Meter::Meter(std::size_t window) : _window(window) {}

void Meter::feed(const AudioChunk &chunk)
{
    _rate = chunk.sampleRate;
    _seen += chunk.samples.size();
    _samples.insert(_samples.end(), chunk.samples.begin(), chunk.samples.end());
    if (_samples.size() > _window)
        _samples.erase(_samples.begin(), _samples.end() - qsizetype(_window));
}

void Meter::reset()
{
    _samples.clear();
    _seen = 0;
}

Peak Meter::peak() const
{
    return dominant(_samples.data(), _samples.size(), _rate);
}

} // namespace platform::tone
