#include "app/widgets/webview/persistentWebView.h"

#include "platform/webview/web_view.h"

#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

PersistentWebView::PersistentWebView(QString url, QWidget *parent) : QWidget(parent), _url(std::move(url))
{
    setObjectName(QStringLiteral("PersistentWebView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (platform::WebViewFactory *factory = platform::webViewFactory()) {
        _view = factory->create(this);
        layout->addWidget(_view);
        _view->load(QUrl(_url));
    } else {
        auto *label = new QLabel(_url, this);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
    }
}

platform::WebView *PersistentWebView::webView() const
{
    return _view;
}
