/*
 * Draws random words from a pool of 1024 that is refilled in one go from the system generator.
 * fill(), hex() and below() all get theirs through word(), and the pool is per thread, so no lock
 * is needed.
 */
#include "platform/sip/random.h"

#include <QByteArray>
#include <QRandomGenerator>

#include <array>

namespace platform::sip::random {

namespace {

struct Pool {
    std::array<quint32, 1024> words{};
    // Starts at the end, so the first word() on a thread fills the pool before reading it.
    std::size_t next = words.size();
};

thread_local Pool pool;

} // namespace

quint32 word()
{
    if (pool.next == pool.words.size()) {
        QRandomGenerator::system()->generate(pool.words.begin(), pool.words.end());
        pool.next = 0;
    }
    const quint32 w = pool.words[pool.next];
    pool.words[pool.next++] = 0;
    return w;
}

void fill(char *begin, char *end)
{
    while (begin != end) {
        quint32 w = word();
        for (int i = 0; i < 4 && begin != end; ++i, w >>= 8)
            *begin++ = static_cast<char>(w & 0xff);
    }
}

QString hex(int bytes)
{
    QByteArray b(bytes, Qt::Uninitialized);
    fill(b.begin(), b.end());
    return QString::fromLatin1(b.toHex());
}

// For example, bound 10 and the word 0x80000000 give 5.
quint32 below(quint32 bound)
{
    // The high bits of a 64-bit product: no division, a bias under 2^-32 * bound.
    return static_cast<quint32>((static_cast<quint64>(word()) * bound) >> 32);
}

} // namespace platform::sip::random
