#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QNetworkDatagram>
#include <QObject>
#include <QString>
#include <QUdpSocket>

#include <memory>

namespace mediatest {

// A UDP relay between two loopback peers, which records what one of them
// sends: each side is given the relay's address in place of the other's
// (see rewritePort), and the relay forwards between them.
class UdpRelay final : public QObject {
public:
    UdpRelay()
    {
        for (QUdpSocket *s : {&_towardA, &_towardB})
            s->bind(QHostAddress(QStringLiteral("127.0.0.1")), 0);
        connect(&_towardA, &QUdpSocket::readyRead, this, [this] { pass(_towardA, _towardB, _b, _a, &_fromA); });
        connect(&_towardB, &QUdpSocket::readyRead, this, [this] { pass(_towardB, _towardA, _a, _b, nullptr); });
    }

    // The port that A sends to (B's address as A knows it) and the other way round.
    [[nodiscard]] quint16 portForA() const { return _towardA.localPort(); }
    [[nodiscard]] quint16 portForB() const { return _towardB.localPort(); }
    void setB(quint16 port) { _b = port; }
    void setA(quint16 port) { _a = port; }
    // What A sent, datagram by datagram.
    [[nodiscard]] const QList<QByteArray> &fromA() const { return _fromA; }

private:
    void pass(QUdpSocket &in, QUdpSocket &out, quint16 &to, quint16 &from, QList<QByteArray> *record)
    {
        while (in.hasPendingDatagrams()) {
            const QNetworkDatagram d = in.receiveDatagram();
            from = quint16(d.senderPort());
            if (record)
                record->append(d.data());
            if (to)
                out.writeDatagram(d.data(), QHostAddress(QStringLiteral("127.0.0.1")), to);
        }
    }

    QUdpSocket _towardA;
    QUdpSocket _towardB;
    quint16 _a = 0;
    quint16 _b = 0;
    QList<QByteArray> _fromA;
};

// A description with one transport's port (in "m=" and its candidates) replaced.
inline QString rewritePort(QString text, quint16 from, quint16 to)
{
    return text.replace(QStringLiteral(" %1 ").arg(from), QStringLiteral(" %1 ").arg(to));
}

} // namespace mediatest
