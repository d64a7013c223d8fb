#pragma once

#include <QString>

// Random bytes for what the agent puts on the wire (branches, tags,
// Call-IDs, cnonces, WebSocket keys and masks), from the system's generator.
// They are drawn from it a few kilobytes at a time: every message needs some,
// and a system call for each would be paid on the message's path. Each byte
// is handed out once and wiped from the pool as it is.
namespace platform::sip::random {

void fill(char *begin, char *end);
[[nodiscard]] quint32 word();
// Uniform in [0, bound).
[[nodiscard]] quint32 below(quint32 bound);
// `bytes` random bytes in lower-case hexadecimal.
[[nodiscard]] QString hex(int bytes);

} // namespace platform::sip::random
