// The browser engine behind the web view layer, in a module of its own so
// that the program loads it only when a web view is first shown.
#include "platform/webview/web_view.h"

#include <QCoreApplication>
#include <QDir>
#include <QSslCertificate>
#include <QSslError>
#include <QVBoxLayout>
#include <QWebEngineCertificateError>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace platform {

namespace {

// The engine trusts what the app trusts: a certificate the engine does not
// know is taken when Qt verifies its chain for that host against the app's
// TLS configuration (the system's roots and the CA of QUORVEL_CA_FILE).
void judgeCertificate(QWebEngineCertificateError error)
{
    const QList<QSslCertificate> chain = error.certificateChain();
    if (error.isOverridable() && !chain.isEmpty() && QSslCertificate::verify(chain, error.url().host()).isEmpty())
        error.acceptCertificate();
    else
        error.rejectCertificate();
}

QString domainName(QWebEngineLoadingInfo::ErrorDomain domain)
{
    switch (domain) {
    case QWebEngineLoadingInfo::InternalErrorDomain:
        return QStringLiteral("internal");
    case QWebEngineLoadingInfo::ConnectionErrorDomain:
        return QStringLiteral("connection");
    case QWebEngineLoadingInfo::CertificateErrorDomain:
        return QStringLiteral("certificate");
    case QWebEngineLoadingInfo::HttpErrorDomain:
        return QStringLiteral("http");
    case QWebEngineLoadingInfo::FtpErrorDomain:
        return QStringLiteral("ftp");
    case QWebEngineLoadingInfo::DnsErrorDomain:
        return QStringLiteral("dns");
    case QWebEngineLoadingInfo::HttpStatusCodeDomain:
        return QStringLiteral("http status");
    case QWebEngineLoadingInfo::NoErrorDomain:
        break;
    }
    return QStringLiteral("unknown");
}

class EngineWebView final : public WebView {
public:
    EngineWebView(QWebEngineProfile *profile, QWidget *parent) : WebView(parent)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        _view = new QWebEngineView(this);
        _page = new QWebEnginePage(profile, _view);
        _view->setPage(_page);
        layout->addWidget(_view);

        connect(_page, &QWebEnginePage::loadStarted, this, [this] { report(_page->url()); });
        connect(_page, &QWebEnginePage::urlChanged, this, [this](const QUrl &url) { report(url); });
        connect(_page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
            report(_page->url());
            Q_EMIT loadEnded(ok);
        });
        connect(_page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &info) {
            if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus)
                Q_EMIT loadFailed(domainName(info.errorDomain()), info.errorString());
        });
        connect(_page, &QWebEnginePage::titleChanged, this, &WebView::titleChanged);
        connect(_page, &QWebEnginePage::certificateError, this, &judgeCertificate);
        connect(_page, &QWebEnginePage::featurePermissionRequested, this,
                [this](const QUrl &origin, QWebEnginePage::Feature feature) {
                    const bool grant = decidePermission && decidePermission(origin);
                    _page->setFeaturePermission(origin, feature,
                                                grant ? QWebEnginePage::PermissionGrantedByUser
                                                      : QWebEnginePage::PermissionDeniedByUser);
                });
        // Left unanswered, a request opens no window.
        connect(_page, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest &request) {
            if (takeNewWindow)
                takeNewWindow(request.requestedUrl());
        });
    }

    void load(const QUrl &url) override
    {
        _requested = url;
        _page->load(url);
    }
    QUrl url() const override
    {
        const QUrl current = _page->url();
        return current.isEmpty() ? _requested : current;
    }

private:
    void report(const QUrl &url)
    {
        if (!url.isEmpty())
            Q_EMIT addressReported(url);
    }

    QWebEngineView *_view;
    QWebEnginePage *_page;
    QUrl _requested;
};

class EngineFactory final : public WebViewFactory {
public:
    WebView *create(QWidget *parent) override
    {
        return new EngineWebView(_profile ? _profile : QWebEngineProfile::defaultProfile(), parent);
    }
    std::optional<QString> runtimeVersion() override { return QString::fromLatin1(qWebEngineChromiumVersion()); }
    bool prepareEnvironment(const QString &dataFolder) override
    {
        if (!_profile) {
            if (!QDir().mkpath(dataFolder))
                return false;
            // A named profile keeps its data on disk, under the folder given.
            _profile = new QWebEngineProfile(QStringLiteral("Quorvel"), QCoreApplication::instance());
            _profile->setPersistentStoragePath(dataFolder);
            _profile->setCachePath(QDir(dataFolder).filePath(QStringLiteral("Cache")));
        }
        return true;
    }

private:
    QWebEngineProfile *_profile = nullptr;
};

} // namespace

} // namespace platform

extern "C" Q_DECL_EXPORT platform::WebViewFactory *quorvelWebViewEngine()
{
    static platform::EngineFactory factory;
    return &factory;
}
