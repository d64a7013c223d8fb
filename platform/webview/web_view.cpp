#include "platform/webview/web_view.h"

#include <QLabel>
#include <QVBoxLayout>

namespace platform {

namespace {

std::unique_ptr<WebViewFactory> &registered()
{
    static std::unique_ptr<WebViewFactory> instance;
    return instance;
}

class AddressView final : public WebView {
public:
    explicit AddressView(QWidget *parent) : WebView(parent)
    {
        setObjectName(QStringLiteral("WebView"));
        auto *layout = new QVBoxLayout(this);
        _label = new QLabel(this);
        _label->setTextFormat(Qt::PlainText);
        _label->setAlignment(Qt::AlignCenter);
        _label->setWordWrap(true);
        layout->addWidget(_label);
    }

    void load(const QUrl &url) override
    {
        _url = url;
        _label->setText(url.toString());
    }

    QUrl url() const override { return _url; }

private:
    QLabel *_label;
    QUrl _url;
};

class AddressViewFactory final : public WebViewFactory {
public:
    WebView *create(QWidget *parent) override { return new AddressView(parent); }
};

} // namespace

WebViewFactory *webViewFactory()
{
    return registered().get();
}
void setWebViewFactory(std::unique_ptr<WebViewFactory> factory)
{
    registered() = std::move(factory);
}

std::unique_ptr<WebViewFactory> createSystemWebViewFactory()
{
    return std::make_unique<AddressViewFactory>();
}

} // namespace platform
