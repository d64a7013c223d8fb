#pragma once

#include <QUrl>

#include <memory>

namespace platform {

// Opens addresses outside the app's own pages: in the external browser (or
// the handler of the address's scheme, e.g. "tel"), or in a web view window
// of the app. Every call returns at once; the browser or the view lives on
// by itself.
class UrlLauncher {
public:
    virtual ~UrlLauncher() = default;
    // Whether this machine has something that can open the address.
    [[nodiscard]] virtual bool canLaunch(const QUrl &url) = 0;
    // False when nothing took the address.
    virtual bool launchInBrowser(const QUrl &url) = 0;
    virtual bool launchInWebView(const QUrl &url) = 0;
};

// The registered launcher; null until one is registered.
UrlLauncher *urlLauncher();
void setUrlLauncher(std::unique_ptr<UrlLauncher> launcher);

// This platform's implementation.
std::unique_ptr<UrlLauncher> createSystemUrlLauncher();

} // namespace platform
