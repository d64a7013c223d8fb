#pragma once

#include "platform/webview/web_view.h"

#include <QList>
#include <QPointer>

namespace platform {

// A view that only keeps the address it was told to load; a test plays the
// page's part through report(), askPermission() and askNewWindow().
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

    // The page went to url (a followed link).
    void report(const QUrl &url)
    {
        _url = url;
        Q_EMIT addressReported(url);
    }
    // The page that was loading has come (or failed to).
    void endLoad(bool ok) { Q_EMIT loadEnded(ok); }
    bool askPermission(const QUrl &origin) { return decidePermission && decidePermission(origin); }
    bool askNewWindow(const QUrl &url) { return takeNewWindow && takeNewWindow(url); }

    int loads = 0;

private:
    QUrl _url;
};

// Keeps every view it made, in order, so a test can count them; answers the
// runtime question as told.
class FakeWebViewFactory final : public WebViewFactory {
public:
    WebView *create(QWidget *parent) override;
    std::optional<QString> runtimeVersion() override
    {
        ++runtimeQuestions;
        return runtime;
    }
    bool prepareEnvironment(const QString &dataFolder) override
    {
        environments.append(dataFolder);
        return environmentWorks;
    }

    QList<QPointer<FakeWebView>> made;
    std::optional<QString> runtime = QStringLiteral("1.0");
    bool environmentWorks = true;
    int runtimeQuestions = 0;
    QStringList environments;
};

} // namespace platform
