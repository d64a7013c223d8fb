#pragma once

#include "platform/launcher/url_launcher.h"

#include <QList>
#include <QObject>

class QNetworkAccessManager;

namespace platform {

// A launcher for tests: records what it was asked, answers as told, and,
// when loadPages is set, loads every address it opens with a GET as a
// browser would (so that a simulated provider page sees the visit).
class FakeUrlLauncher final : public QObject, public UrlLauncher {
    Q_OBJECT
public:
    enum class Where { browser, webView };
    struct Opened {
        QUrl url;
        Where where;
    };

    explicit FakeUrlLauncher(QObject *parent = nullptr);
    ~FakeUrlLauncher() override;

    bool canLaunch(const QUrl &url) override;
    bool launchInBrowser(const QUrl &url) override;
    bool launchInWebView(const QUrl &url) override;

    // What canLaunch answers, and whether a launch takes the address.
    bool canOpen = true;
    bool opens = true;
    bool loadPages = false;

    QList<QUrl> asked;    // every canLaunch question
    QList<Opened> opened; // every address taken, in order

Q_SIGNALS:
    void launched(const QUrl &url);
    // A page of loadPages answered (status 0: no HTTP answer).
    void pageLoaded(const QUrl &url, int status);

private:
    bool open(const QUrl &url, Where where);

    QNetworkAccessManager *_network;
};

} // namespace platform
