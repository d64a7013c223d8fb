#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

namespace sim {

// The pictures that the upload server serves under "/images/<name>"; every
// other name is 404. Tests add or remove names through
// Simulator::state<UploadImages>(), and count requests with the log
// (log().count(servers::uploads, "/images/<name>")).
struct UploadImages {
    // A small, real PNG picture (8 x 8 pixels).
    static QByteArray samplePng();

    UploadImages();

    // name is the part after "/images/", e.g. "avatar.png" or "u/42.png".
    QHash<QString, QByteArray> pictures;
};

} // namespace sim
