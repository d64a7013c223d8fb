// The baselines of the start-up benchmark: a bare Qt Widgets window that
// says when it first painted, like the client's root page does. With
// --https it is the floor of the client's start: it does what the client
// does before its first frame and nothing else (trusts QUORVEL_CA_FILE and
// readies the TLS library, as the client does at start, and draws one line
// of text), and makes the client's first request (one GET of the app-start
// answer from QUORVEL_API_URL) after that frame, as the client does.
#include <QApplication>
#include <QMainWindow>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <cstdio>
#include <functional>
#include <thread>

namespace {

class Page final : public QWidget {
public:
    explicit Page(QString text) : _text(std::move(text)) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!_text.isEmpty()) {
            QPainter painter(this);
            painter.drawText(rect(), Qt::AlignCenter, _text);
        }
        if (_painted)
            return;
        _painted = true;
        std::puts("first frame of the root page");
        std::fflush(stdout);
        if (afterFirstFrame)
            QTimer::singleShot(0, this, afterFirstFrame);
    }

public:
    std::function<void()> afterFirstFrame;

private:
    QString _text;
    bool _painted = false;
};

void trustCaFromEnvironment()
{
    const QList<QSslCertificate> certs = QSslCertificate::fromPath(qEnvironmentVariable("QUORVEL_CA_FILE"), QSsl::Pem);
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.addCaCertificates(certs);
    QSslConfiguration::setDefaultConfiguration(config);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(1280, 720);
    if (!app.arguments().contains(QStringLiteral("--https"))) {
        window.setCentralWidget(new Page({}));
        window.show();
        return app.exec();
    }
    trustCaFromEnvironment();
    // The TLS library's start, which the client runs on a thread of its own
    // while its window system loads.
    std::thread warmUp([] { static_cast<void>(QSslSocket::supportsSsl()); });
    warmUp.join();
    auto *page = new Page(QStringLiteral("Welcome"));
    window.setCentralWidget(page);
    window.show();
    QNetworkAccessManager network;
    page->afterFirstFrame = [&network] {
        QNetworkRequest request(QUrl(qEnvironmentVariable("QUORVEL_API_URL") + QStringLiteral("/api/appstart")));
        request.setRawHeader("Accept", "application/json");
        QNetworkReply *reply = network.get(request);
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply] {
            reply->deleteLater();
            if (reply->error() != QNetworkReply::NoError) {
                std::fprintf(stderr, "the GET failed: %s\n", qPrintable(reply->errorString()));
                QCoreApplication::exit(1);
            }
        });
    };
    return app.exec();
}
