#include "platform/launcher/url_launcher.h"

#include "platform/webview/web_view.h"

#include <QDesktopServices>
#include <QStringList>
#include <QVBoxLayout>

namespace platform {

namespace {

// The schemes that this machine's desktop hands to a program of its own.
bool launchable(const QUrl &url)
{
    static const QStringList schemes{QStringLiteral("https"), QStringLiteral("http"), QStringLiteral("tel"),
                                     QStringLiteral("mailto")};
    return url.isValid() && schemes.contains(url.scheme().toLower());
}

bool webPage(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}

class SystemUrlLauncher final : public UrlLauncher {
public:
    bool canLaunch(const QUrl &url) override { return launchable(url); }

    bool launchInBrowser(const QUrl &url) override { return launchable(url) && QDesktopServices::openUrl(url); }

    bool launchInWebView(const QUrl &url) override
    {
        WebViewFactory *factory = webViewFactory();
        if (!webPage(url) || !factory)
            return false;
        // A window of its own, on the app's web view layer, that goes away
        // when the user closes it.
        auto *window = new QWidget();
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setWindowTitle(url.host());
        auto *layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        WebView *view = factory->create(window);
        layout->addWidget(view);
        view->load(url);
        window->resize(480, 720);
        window->show();
        window->raise();
        window->activateWindow();
        return true;
    }
};

} // namespace

std::unique_ptr<UrlLauncher> createSystemUrlLauncher()
{
    return std::make_unique<SystemUrlLauncher>();
}

} // namespace platform
