// The browser engine behind the web view layer, in a module of its own so
// that the program loads it only when a web view is first shown.
#include "platform/webview/web_view.h"

#include <QCoreApplication>
#include <QDir>
#include <QHostAddress>
#include <QSslCertificate>
#include <QVBoxLayout>
#include <QWebEngineCertificateError>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <memory>

namespace platform {

namespace {

// A certificate as OpenSSL reads it; null when it does not read.
X509 *toX509(const QSslCertificate &certificate)
{
    const QByteArray der = certificate.toDer();
    const auto *bytes = reinterpret_cast<const unsigned char *>(der.constData());
    return d2i_X509(nullptr, &bytes, der.size());
}

// Whether chain (the server's certificate first) verifies for host against
// the certificates of QUORVEL_CA_FILE alone: the CA the app trusts beside
// the system's roots, which the engine knows already. False without the
// setting.
bool verifiesAgainstConfiguredCa(const QList<QSslCertificate> &chain, const QString &host)
{
    const QString path = qEnvironmentVariable("QUORVEL_CA_FILE");
    if (path.isEmpty() || chain.isEmpty() || host.isEmpty())
        return false;
    const QList<QSslCertificate> authorities = QSslCertificate::fromPath(path, QSsl::Pem);
    if (authorities.isEmpty())
        return false;
    const std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(), &X509_STORE_free);
    const std::unique_ptr<X509, decltype(&X509_free)> leaf(toX509(chain.first()), &X509_free);
    const std::unique_ptr<STACK_OF(X509), void (*)(STACK_OF(X509) *)> intermediates(
        sk_X509_new_null(), [](STACK_OF(X509) * s) { sk_X509_pop_free(s, X509_free); });
    const std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> context(X509_STORE_CTX_new(),
                                                                                  &X509_STORE_CTX_free);
    if (!store || !leaf || !intermediates || !context)
        return false;
    for (const QSslCertificate &authority : authorities) {
        X509 *x = toX509(authority);
        if (x)
            X509_STORE_add_cert(store.get(), x);
        X509_free(x);
    }
    for (qsizetype i = 1; i < chain.size(); ++i) {
        if (X509 *x = toX509(chain[i]); !x || !sk_X509_push(intermediates.get(), x)) {
            X509_free(x);
            return false;
        }
    }
    if (X509_STORE_CTX_init(context.get(), store.get(), leaf.get(), intermediates.get()) != 1)
        return false;
    X509_VERIFY_PARAM *param = X509_STORE_CTX_get0_param(context.get());
    const QByteArray name = host.toUtf8();
    const bool named = QHostAddress(host).isNull() ? X509_VERIFY_PARAM_set1_host(param, name.constData(), 0) == 1
                                                   : X509_VERIFY_PARAM_set1_ip_asc(param, name.constData()) == 1;
    return named && X509_verify_cert(context.get()) == 1;
}

// The engine trusts what the app trusts: a certificate the engine refuses is
// taken only when its chain verifies for the page's host against the CA of
// QUORVEL_CA_FILE. Without that setting nothing is taken.
void judgeCertificate(QWebEngineCertificateError error)
{
    if (error.isOverridable() && verifiesAgainstConfiguredCa(error.certificateChain(), error.url().host()))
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
