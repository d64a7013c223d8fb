#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

namespace platform {
class WebView;
}

// One web address in an embedded web view, kept alive while the shell shows
// other pages, so that a page once loaded keeps its state.
class PersistentWebView final : public QWidget {
    Q_OBJECT
public:
    explicit PersistentWebView(QString url, QWidget *parent = nullptr);

    [[nodiscard]] QString url() const { return _url; }
    // The embedded view; none when no web view is registered.
    [[nodiscard]] platform::WebView *webView() const;

private:
    QString _url;
    QPointer<platform::WebView> _view;
};
