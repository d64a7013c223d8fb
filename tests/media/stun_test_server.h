#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QUdpSocket>

namespace mediatest {

// A STUN server on loopback (RFC 5389 binding): it counts the requests and
// answers them or not.
class StunServer {
public:
    explicit StunServer(bool answer, const QHostAddress &address = QHostAddress(QHostAddress::LocalHost),
                        quint16 port = 0)
        : _answer(answer)
    {
        _socket.bind(address, port);
        QObject::connect(&_socket, &QUdpSocket::readyRead, &_socket, [this] { read(); });
    }
    [[nodiscard]] quint16 port() const { return _socket.localPort(); }
    [[nodiscard]] QString address() const { return _socket.localAddress().toString(); }
    [[nodiscard]] int requests() const { return _requests; }
    // Answers as the outside of a NAT would: with this address (and the
    // request's port) rather than where the request came from. ICE keeps
    // no server-reflexive candidate that equals its host candidate.
    void mapTo(const QHostAddress &address) { _mapped = address; }
    // Answers only the requests from this address; the others are counted
    // and left unanswered.
    void answerOnlyFrom(const QHostAddress &address) { _only = address; }

private:
    static quint32 crc32(const QByteArray &data)
    {
        quint32 crc = 0xffffffffu;
        for (const char c : data) {
            crc ^= quint8(c);
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
        return ~crc;
    }
    static void put16(QByteArray &b, quint16 v) { b.append(char(v >> 8)).append(char(v & 0xff)); }
    static void put32(QByteArray &b, quint32 v)
    {
        put16(b, quint16(v >> 16));
        put16(b, quint16(v & 0xffff));
    }

    void read()
    {
        while (_socket.hasPendingDatagrams()) {
            QHostAddress from;
            quint16 fromPort = 0;
            QByteArray request(int(_socket.pendingDatagramSize()), '\0');
            _socket.readDatagram(request.data(), request.size(), &from, &fromPort);
            if (request.size() < 20 || quint8(request[0]) != 0x00 || quint8(request[1]) != 0x01)
                continue;
            ++_requests;
            if (!_answer || (!_only.isNull() && !from.isEqual(_only)))
                continue;
            const QHostAddress mapped = _mapped.isNull() ? from : _mapped;
            const quint32 cookie = 0x2112A442;
            QByteArray reply;
            put16(reply, 0x0101);
            put16(reply, 12 + 8);             // XOR-MAPPED-ADDRESS and FINGERPRINT
            reply.append(request.mid(4, 16)); // cookie and transaction id
            put16(reply, 0x0020);
            put16(reply, 8);
            put16(reply, 0x0001);
            put16(reply, quint16(fromPort ^ (cookie >> 16)));
            put32(reply, mapped.toIPv4Address() ^ cookie);
            put16(reply, 0x8028);
            put16(reply, 4);
            put32(reply, crc32(reply.left(reply.size() - 4)) ^ 0x5354554e);
            _socket.writeDatagram(reply, from, fromPort);
        }
    }

    QUdpSocket _socket;
    bool _answer;
    QHostAddress _mapped;
    QHostAddress _only;
    int _requests = 0;
};

} // namespace mediatest
