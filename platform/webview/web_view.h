#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace platform {

// An embedded web view: one page, loaded from an address, kept while the
// widget lives. The page's reports come as signals; what it asks of its
// holder (a permission, a new window) the holder answers through the two
// deciders, which refuse while unset.
class WebView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual void load(const QUrl &url) = 0;
    // The address last loaded or reported by the page.
    [[nodiscard]] virtual QUrl url() const = 0;

    // A page of origin asks for a permission: true grants it, false denies it.
    std::function<bool(const QUrl &origin)> decidePermission;
    // The page asks for a new window with an address (empty when it gave
    // none): true when the holder took it, so that no window opens.
    std::function<bool(const QUrl &url)> takeNewWindow;

Q_SIGNALS:
    // A load started or ended, or the visited history changed, at this address.
    void addressReported(const QUrl &url);
    void loadEnded(bool ok);
    void loadFailed(const QString &type, const QString &description);
    void titleChanged(const QString &title);
};

class WebViewFactory {
public:
    virtual ~WebViewFactory() = default;
    // A new view, owned by parent. Making one starts no browser engine: a
    // view starts it when it is first shown.
    [[nodiscard]] virtual WebView *create(QWidget *parent) = 0;
    // The installed browser engine's version; none when no engine can run on
    // this machine. Starts the engine.
    [[nodiscard]] virtual std::optional<QString> runtimeVersion() = 0;
    // Keeps the data of the views made from now on (cookies, storage, cache)
    // in dataFolder; false when that cannot be set up.
    [[nodiscard]] virtual bool prepareEnvironment(const QString &dataFolder) = 0;
};

WebViewFactory *webViewFactory();
void setWebViewFactory(std::unique_ptr<WebViewFactory> factory);

// This platform's web view: a browser engine in a module of its own
// (webview_engine beside the app library), loaded when a view is first shown
// or the runtime is first asked for, so that nothing of it is on the
// start-up path.
std::unique_ptr<WebViewFactory> createSystemWebViewFactory();

} // namespace platform
