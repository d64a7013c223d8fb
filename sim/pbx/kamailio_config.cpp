/*
 * Fills the @NAME@ marks of a Kamailio config template from the struct's fields and saves the
 * result, and finds free ports to put in it. The template is opened and the users are checked
 * before the output is touched, so a failure there leaves an existing config as it was.
 */
#include "sim/pbx/kamailio_config.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTcpServer>
#include <QUdpSocket>

namespace sim {

namespace {

// An empty text fails too, as the pattern asks for at least one character.
bool plainWord(const QString &text)
{
    static const QRegularExpression word(QStringLiteral("^[A-Za-z0-9._-]+$"));
    return word.match(text).hasMatch();
}

} // namespace

QString KamailioConfig::templateFile()
{
    return QStringLiteral(QUORVEL_KAMAILIO_TEMPLATE);
}

bool KamailioConfig::write(const QString &path, QString *error) const
{
    QFile in(templateFile());
    if (!in.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read ") + in.fileName();
        return false;
    }
    QString passwords;
    for (auto it = users.cbegin(); it != users.cend(); ++it) {
        if (!plainWord(it.key()) || !plainWord(it.value())) {
            // Neither the user nor the password goes into the message.
            *error = QStringLiteral("a SIP user or password with a character the config cannot hold");
            return false;
        }
        // User 1000 with password abc gives the line: if ($au == "1000") { $var(pw) = "abc"; }
        passwords += QStringLiteral("    if ($au == \"%1\") { $var(pw) = \"%2\"; }\n").arg(it.key(), it.value());
    }
    QString cfg = QString::fromUtf8(in.readAll());
    cfg.replace(QStringLiteral("@ADDR@"), address);
    cfg.replace(QStringLiteral("@PEER_ADDR@"), peerAddress);
    cfg.replace(QStringLiteral("@UDP_PORT@"), QString::number(udpPort));
    cfg.replace(QStringLiteral("@WS_PORT@"), QString::number(wsPort));
    cfg.replace(QStringLiteral("@WSS_PORT@"), QString::number(wssPort));
    cfg.replace(QStringLiteral("@CERT_FILE@"), certFile);
    cfg.replace(QStringLiteral("@KEY_FILE@"), keyFile);
    cfg.replace(QStringLiteral("@NONCE_EXPIRE@"), QString::number(nonceExpire));
    cfg.replace(QStringLiteral("@AUTH_FLAGS@"), qopAuth ? QStringLiteral("1") : QStringLiteral("0"));
    cfg.replace(QStringLiteral("@AUTH_ALGORITHM@"), sha256 ? QStringLiteral("SHA-256") : QString());
    cfg.replace(QStringLiteral("@PASSWORDS@"), passwords);

    QSaveFile out(path);
    // Permissions are narrowed while the file is still empty, so the passwords are not written
    // under wider ones.
    if (!out.open(QIODevice::WriteOnly) || !out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        *error = QStringLiteral("cannot write ") + path;
        return false;
    }
    out.write(cfg.toUtf8());
    // An error of the write above surfaces here, and path gets the new content only when the
    // commit succeeds.
    if (!out.commit()) {
        *error = QStringLiteral("cannot write ") + path;
        return false;
    }
    return true;
}

int freePort(const QHostAddress &address, bool udp)
{
    // Port 0 lets the system choose. The socket closes on return, so the number is not reserved
    // for the caller.
    if (udp) {
        QUdpSocket s;
        return s.bind(address, 0) ? s.localPort() : 0;
    }
    QTcpServer s;
    return s.listen(address, 0) ? s.serverPort() : 0;
}

} // namespace sim
