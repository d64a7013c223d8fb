#pragma once

#include "app/zeph_kit_core/components/loader/busy_cover.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <memory>

class QStackedLayout;
class FloatingButton;

namespace platform {
class WebView;
}

// One web address in an embedded web view, kept alive while the shell shows
// other pages, so that a page once loaded keeps its state. The browser
// engine is asked for when the page is first shown, not when it is made.
class PersistentWebView final : public QWidget {
    Q_OBJECT
public:
    enum class Runtime { checking, ready, missing };

    explicit PersistentWebView(QString url, QWidget *parent = nullptr);

    // The page's own address, as the shell gave it.
    [[nodiscard]] QString url() const { return _url; }
    // The address the view last reported; the page's own until it reports one.
    [[nodiscard]] QUrl currentUrl() const { return _currentUrl; }
    // The embedded view; none when no web view is registered.
    [[nodiscard]] platform::WebView *webView() const;
    [[nodiscard]] Runtime runtime() const { return _runtime; }

    // QUORVEL_TRUSTED_WEB_HOSTS (host names separated by ","): the hosts
    // whose pages get the permissions they ask for.
    [[nodiscard]] static QStringList trustedHosts();
    // A host equal to a trusted one, or ending in "." and a trusted one.
    [[nodiscard]] static bool _trustedHost(const QString &host);
    // Only an https page of a trusted host gets a permission.
    [[nodiscard]] static bool grantsPermission(const QUrl &origin);

    // The button actions, for the buttons and for tests.
    void retry();
    void _detachToExternalBrowser();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _ensureWindowsRuntimeAndEnv();
    void placeButtons();
    void _load(const QUrl &address);

    QString _url;
    QUrl _currentUrl;
    Runtime _runtime = Runtime::checking;
    bool _checkStarted = false;
    QStackedLayout *_stack = nullptr;
    QWidget *_checking = nullptr;
    QWidget *_missing = nullptr;
    QWidget *_unregistered = nullptr;
    QPointer<platform::WebView> _view;
    QWidget *_buttons = nullptr;
    // The kit's busy look over the view while a page it was sent to loads.
    std::unique_ptr<ZKBusyScope> _loading;
};
