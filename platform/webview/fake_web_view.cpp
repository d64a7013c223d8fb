#include "platform/webview/fake_web_view.h"

namespace platform {

WebView *FakeWebViewFactory::create(QWidget *parent)
{
    auto *view = new FakeWebView(parent);
    made.append(view);
    return view;
}

} // namespace platform
