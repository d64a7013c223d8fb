#pragma once

#include <QByteArray>
#include <QList>

#include <utility>

// The frames a WebSocket client wrote, unmasked: opcode and payload, up to
// the first one that is not complete or not masked (or longer than 65535).
inline QList<std::pair<int, QByteArray>> clientFrames(QByteArray b)
{
    QList<std::pair<int, QByteArray>> out;
    while (b.size() >= 6) {
        const int op = quint8(b[0]) & 0x0f;
        if (!(quint8(b[1]) & 0x80))
            return out; // unmasked: not a client frame
        qsizetype len = quint8(b[1]) & 0x7f, at = 2;
        if (len == 126) {
            len = (quint8(b[2]) << 8) | quint8(b[3]);
            at = 4;
        } else if (len == 127) {
            return out;
        }
        if (b.size() < at + 4 + len)
            return out;
        const QByteArray mask = b.mid(at, 4);
        QByteArray payload = b.mid(at + 4, len);
        for (qsizetype i = 0; i < payload.size(); ++i)
            payload[i] = static_cast<char>(payload[i] ^ mask[i % 4]);
        out.append({op, payload});
        b.remove(0, at + 4 + len);
    }
    return out;
}
