// The kit's network pictures come through the app's one picture fetch: a
// picture under the size limit is shown; one served bigger is neither shown
// nor read whole (the download stops at the limit).

#include "app/globals/pictureFetch.h"
#include "app/zeph_kit_core/components/image/image1.h"
#include "tests/support/test_main.h"

#include <QBuffer>
#include <QHostAddress>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QVBoxLayout>

namespace {

// An HTTP/1.1 server on a random loopback address that answers every GET
// with one body: a PNG, followed by filler up to the declared length. The
// body is written as the socket drains, so that the count of bytes written
// shows how much the client read before it hung up.
class PictureServer final : public QObject {
public:
    PictureServer(QByteArray picture, qint64 length) : _picture(std::move(picture)), _length(length)
    {
        const QHostAddress address(QStringLiteral("127.%1.%2.%3")
                                       .arg(QRandomGenerator::global()->bounded(1, 255))
                                       .arg(QRandomGenerator::global()->bounded(0, 256))
                                       .arg(QRandomGenerator::global()->bounded(2, 255)));
        _server.listen(address, 0);
        connect(&_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = _server.nextPendingConnection())
                serve(socket);
        });
    }

    [[nodiscard]] bool listening() const { return _server.isListening(); }
    [[nodiscard]] QString url() const
    {
        return QStringLiteral("http://%1:%2/picture.png")
            .arg(_server.serverAddress().toString())
            .arg(_server.serverPort());
    }

    qint64 written = 0;
    bool hungUp = false;

private:
    void serve(QTcpSocket *socket)
    {
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            _request += socket->readAll();
            if (!_request.contains("\r\n\r\n") || _started)
                return;
            _started = true;
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
                          QByteArray::number(_length) + "\r\nConnection: close\r\n\r\n");
            more(socket);
        });
        connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket] {
            if (socket->bytesToWrite() < kChunk)
                more(socket);
        });
        connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
            hungUp = written < _length;
            socket->deleteLater();
        });
    }

    void more(QTcpSocket *socket)
    {
        if (written >= _length)
            return;
        QByteArray chunk;
        if (written < _picture.size())
            chunk = _picture.mid(written);
        else
            chunk = QByteArray(int(std::min<qint64>(kChunk, _length - written)), '\0');
        written += socket->write(chunk);
    }

    static constexpr qint64 kChunk = 256 * 1024;
    QTcpServer _server;
    QByteArray _picture;
    qint64 _length;
    QByteArray _request;
    bool _started = false;
};

QByteArray redPng()
{
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

int redPixels(QWidget *page)
{
    const QImage shot = page->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            count += c.red() > 230 && c.green() < 30 && c.blue() < 30 ? 1 : 0;
        }
    }
    return count;
}

} // namespace

class TestKitNetworkPicture final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void picture_data()
    {
        QTest::addColumn<qint64>("length");
        QTest::addColumn<bool>("shown");
        const qint64 png = redPng().size();
        QTest::newRow("small picture") << png << true;
        QTest::newRow("at the limit") << pictureFetch::maxBytes << true;
        // Far beyond the limit, so that a client reading it whole would be seen.
        QTest::newRow("bigger than the limit") << 8 * pictureFetch::maxBytes << false;
    }

    void picture()
    {
        QFETCH(qint64, length);
        QFETCH(bool, shown);
        PictureServer server(redPng(), length);
        QVERIFY2(server.listening(), "the picture server listens on a loopback address");

        QWidget page;
        page.resize(1280, 720);
        auto *layout = new QVBoxLayout(&page);
        auto *image = new ZKImage1(server.url(), 200, 200, BoxFit::fill);
        layout->addWidget(image);
        QSignalSpy loaded(image, &ZKImage1::loaded);
        page.show();

        if (shown) {
            QTRY_VERIFY2_WITH_TIMEOUT(loaded.count() == 1, "the picture arrives and is shown", 20000);
            QVERIFY(redPixels(&page) >= 200 * 200 * 9 / 10);
            return;
        }
        QTRY_VERIFY2_WITH_TIMEOUT(server.hungUp, "the client stops the download at the limit", 20000);
        QVERIFY2(server.written < length / 2, "the client read far less than the whole body");
        QCOMPARE(loaded.count(), 0);
        QVERIFY(image->picture().isNull());
        QCOMPARE(redPixels(&page), 0);
    }

    void pictureGoneBeforeItArrives()
    {
        // The view goes while the body still streams: the download stops.
        PictureServer server(redPng(), 8 * pictureFetch::maxBytes);
        QVERIFY(server.listening());
        auto *image = new ZKImage1(server.url(), 200, 200);
        QTRY_VERIFY2_WITH_TIMEOUT(server.written > 0, "the download starts", 20000);
        delete image;
        QTRY_VERIFY2_WITH_TIMEOUT(server.hungUp, "the client hangs up once the view is gone", 20000);
    }
};

QUORVEL_TEST_MAIN(TestKitNetworkPicture)
#include "tst_kit_network_picture.moc"
