#pragma once

#include <QUrl>
#include <QWidget>

#include <memory>

namespace platform {

// An embedded web view: one page, loaded from an address, kept while the
// widget lives.
class WebView : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual void load(const QUrl &url) = 0;
    // The address last loaded or reported by the page.
    [[nodiscard]] virtual QUrl url() const = 0;
};

class WebViewFactory {
public:
    virtual ~WebViewFactory() = default;
    // A new view, owned by parent.
    [[nodiscard]] virtual WebView *create(QWidget *parent) = 0;
};

WebViewFactory *webViewFactory();
void setWebViewFactory(std::unique_ptr<WebViewFactory> factory);

// This platform's web view. For now a plain view that names the address it
// holds; a browser engine takes its place behind the same interface.
std::unique_ptr<WebViewFactory> createSystemWebViewFactory();

} // namespace platform
