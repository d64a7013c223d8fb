#pragma once

#include <chrono>

// The waits between attempts that keep failing (REGISTER, a TLS handshake
// the server's certificate fails): the first within a few seconds, then
// each twice the last, at most five minutes, each shortened by up to a
// fifth at random so that many phones do not return at once. No wait is
// shorter than the shortest first one, whatever the server asks.
namespace platform::sip {

class Backoff {
public:
    static constexpr std::chrono::milliseconds first{4000};
    static constexpr std::chrono::milliseconds cap{300000};
    // The shortest first wait: no wait is shorter.
    static constexpr std::chrono::milliseconds floor = first - first / 5;

    // The wait before the next attempt.
    [[nodiscard]] std::chrono::milliseconds next();
    // The wait the peer asked for (Retry-After), at least the floor,
    // with up to a tenth more at random; at most the cap shortened by up to
    // a fifth at random, so that phones told the same long wait do not all
    // come back in the same instant. It counts as an attempt.
    [[nodiscard]] std::chrono::milliseconds after(std::chrono::seconds asked);
    // An attempt succeeded: the next failure waits the first wait again.
    void reset() { _nominal = first; }

private:
    std::chrono::milliseconds _nominal = first;
};

} // namespace platform::sip
