#include "sim/web/web_site.h"

#include "sim/core/area.h"
#include "sim/core/simulator.h"

#include <QCryptographicHash>

namespace sim {

QByteArray chunked(const QByteArray &body, qsizetype chunkSize)
{
    QByteArray out;
    for (qsizetype at = 0; at < body.size(); at += chunkSize) {
        const QByteArray piece = body.mid(at, chunkSize);
        out += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
    }
    return out + "0\r\n\r\n";
}

namespace {

QByteArray page(const QString &title, const QString &body)
{
    return QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%1</title></head>"
                          "<body>%2</body></html>")
        .arg(title, body)
        .toUtf8();
}

Response html(const QByteArray &body)
{
    return Response::bytes(body, QByteArrayLiteral("text/html; charset=utf-8"));
}

const Area webSiteArea("web/site", [](Simulator &sim) {
    HttpsServer &web = sim.web();
    web.route("GET", QStringLiteral("/pages/about.html"), [](const Request &) {
        return html(page(WebSite::aboutText(),
                         QStringLiteral("<h1 style=\"font-size:64px\">%1</h1>").arg(WebSite::aboutText())));
    });
    web.route("GET", QStringLiteral("/pages/unavailable.html"), [](const Request &) {
        return html(page(QStringLiteral("Unavailable"), QStringLiteral("<h1>This page is not available.</h1>")));
    });
    // Asks for the permission to show notifications; the title tells the answer.
    web.route("GET", QStringLiteral("/pages/permission.html"), [](const Request &) {
        return html(page(QStringLiteral("asking"),
                         QStringLiteral("<script>Notification.requestPermission().then("
                                        "function (p) { document.title = 'permission ' + p; });</script>")));
    });
    // Opens another page in a new window as soon as it loads.
    web.route("GET", QStringLiteral("/pages/window.html"), [](const Request &) {
        return html(page(QStringLiteral("opener"),
                         QStringLiteral("<script>window.open('/pages/opened.html', '_blank');</script>")));
    });
    web.route("GET", QStringLiteral("/pages/opened.html"),
              [](const Request &) { return html(page(QStringLiteral("opened"), QStringLiteral("<h1>Opened</h1>"))); });
    web.route("GET", QStringLiteral("/downloads/check_updates.json"), [&sim](const Request &) {
        const WebSite &site = sim.state<WebSite>();
        if (site.updates)
            return Response::json(*site.updates);
        Json description = Json::object();
        description["latest_version"] = ss(site.latestVersion);
        description["release_notes"] = "Faster and smaller.";
        description["download_url"] = ss(sim.web().url() + QStringLiteral("/downloads/quorvel_installer"));
        description["sha256"] =
            QCryptographicHash::hash(site.installer, QCryptographicHash::Sha256).toHex().toStdString();
        return Response::json(description);
    });
    web.route("GET", QStringLiteral("/downloads/quorvel_installer"), [&sim](const Request &) {
        const WebSite &site = sim.state<WebSite>();
        const QByteArray type = QByteArrayLiteral("application/octet-stream");
        if (site.installerLength)
            return Response::bytes(site.installer, type);
        return Response::bytes(chunked(site.installer, 64 * 1024), type)
            .withHeader(QByteArrayLiteral("Transfer-Encoding"), QByteArrayLiteral("chunked"));
    });
});

} // namespace

} // namespace sim
