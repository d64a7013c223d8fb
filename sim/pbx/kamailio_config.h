#pragma once

#include <QHostAddress>
#include <QMap>
#include <QString>

namespace sim {

// The SIP side of a simulated PBX: a Kamailio registrar and proxy with SIP
// over UDP, WS and WSS on one loopback address, digest authentication for
// its extensions and an in-memory location table. This is the project's
// config (tests/integration/kamailio-test.cfg.in) filled in; the SIP tests'
// fixture and the demo (quorvel-sim --demo-pbx, scripts/run.sh) start
// Kamailio from it.
struct KamailioConfig {
    QString address;     // Kamailio's own address, the SIP domain too
    QString peerAddress; // where requests for "uas<port>" go (sipp in the tests)
    int udpPort = 0;
    int wsPort = 0;
    int wssPort = 0;
    QString certFile; // the WSS certificate and its key, PEM
    QString keyFile;
    QMap<QString, QString> users; // extension to its plain-text password
    int nonceExpire = 300;        // seconds a digest nonce is valid
    bool qopAuth = true;          // challenges offer qop="auth"; none without
    bool sha256 = false;          // challenges ask for SHA-256 digests, not MD5

    // Writes the config to path, readable by its owner only since it holds
    // the passwords. False, with the reason in *error, when the template
    // cannot be read, path cannot be written, or a user or password holds a
    // character other than a letter, digit, '-', '_' or '.': the config
    // quotes nothing, so such a text could change what it does.
    bool write(const QString &path, QString *error) const;

    [[nodiscard]] static QString templateFile();
};

// A port on address that is free for TCP (or UDP) right now; 0 when none is.
int freePort(const QHostAddress &address, bool udp);

} // namespace sim
