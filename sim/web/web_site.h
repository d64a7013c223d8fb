#pragma once

#include "base/json_read.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace sim {

// The maker's web site: the pages the app's web views show, the update
// description "/downloads/check_updates.json" and the installer it names.
// Tests change it through Simulator::state<WebSite>().
struct WebSite {
    // The installer's bytes, served at "/downloads/quorvel_installer".
    QByteArray installer = QByteArrayLiteral("#!/bin/sh\nexit 0\n");
    // false: the installer is sent in chunks, without a Content-Length.
    bool installerLength = true;
    // The update description as served; when unset, one that offers version
    // latestVersion with this site's installer address and its digest.
    std::optional<Json> updates;
    QString latestVersion = QStringLiteral("2099.1.0");

    // "/pages/about.html": a page whose body text is this.
    static QString aboutText() { return QStringLiteral("About Quorvel"); }
};

// body split into chunks of chunkSize bytes, in chunked transfer coding.
QByteArray chunked(const QByteArray &body, qsizetype chunkSize);

} // namespace sim
