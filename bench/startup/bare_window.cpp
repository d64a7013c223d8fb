// The baselines of the start-up benchmark: a bare Qt Widgets window that
// says when it first painted, like the client's root page does. With
// --https it first makes the client's first request (one GET of the app-start
// answer from QUORVEL_API_URL, trusting QUORVEL_CA_FILE as the client does)
// and then shows the window, which draws one line of text.
#include <QApplication>
#include <QMainWindow>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QUrl>
#include <QWidget>

#include <cstdio>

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
    }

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
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(qEnvironmentVariable("QUORVEL_API_URL") + QStringLiteral("/api/appstart")));
    request.setRawHeader("Accept", "application/json");
    QNetworkReply *reply = network.get(request);
    QObject::connect(reply, &QNetworkReply::finished, &window, [&window, reply] {
        const bool ok = reply->error() == QNetworkReply::NoError;
        reply->deleteLater();
        if (!ok) {
            std::fprintf(stderr, "the GET failed: %s\n", qPrintable(reply->errorString()));
            QCoreApplication::exit(1);
            return;
        }
        window.setCentralWidget(new Page(QStringLiteral("Welcome")));
        window.show();
    });
    return app.exec();
}
