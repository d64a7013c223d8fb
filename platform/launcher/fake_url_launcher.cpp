#include "platform/launcher/fake_url_launcher.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace platform {

FakeUrlLauncher::FakeUrlLauncher(QObject *parent) : QObject(parent), _network(new QNetworkAccessManager(this)) {}

FakeUrlLauncher::~FakeUrlLauncher() = default;

bool FakeUrlLauncher::canLaunch(const QUrl &url)
{
    asked << url;
    return canOpen;
}

bool FakeUrlLauncher::launchInBrowser(const QUrl &url)
{
    return open(url, Where::browser);
}

bool FakeUrlLauncher::launchInWebView(const QUrl &url)
{
    return open(url, Where::webView);
}

bool FakeUrlLauncher::open(const QUrl &url, Where where)
{
    if (!opens)
        return false;
    opened.append({url, where});
    Q_EMIT launched(url);
    if (loadPages) {
        QNetworkReply *reply = _network->get(QNetworkRequest(url));
        connect(reply, &QNetworkReply::finished, this, [this, reply, url] {
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            reply->deleteLater();
            Q_EMIT pageLoaded(url, status);
        });
    }
    return true;
}

} // namespace platform
