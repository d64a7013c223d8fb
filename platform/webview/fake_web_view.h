#pragma once

#include "platform/webview/web_view.h"

#include <QList>
#include <QPointer>

namespace platform {

// A view that only keeps the address it was told to load.
class FakeWebView final : public WebView {
    Q_OBJECT
public:
    using WebView::WebView;
    void load(const QUrl &url) override
    {
        _url = url;
        ++loads;
    }
    QUrl url() const override { return _url; }

    int loads = 0;

private:
    QUrl _url;
};

// Keeps every view it made, in order, so a test can count them.
class FakeWebViewFactory final : public WebViewFactory {
public:
    WebView *create(QWidget *parent) override;

    QList<QPointer<FakeWebView>> made;
};

} // namespace platform
