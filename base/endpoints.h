#pragma once

#include <QString>
#include <QUrl>

// Every address the app talks to is built here. The maker's servers, the
// two sign-in relays and Apple's authorisation server are settings
// (environment variables); their defaults are placeholders, since no
// production address is known to this program.
namespace Endpoints {

// QUORVEL_API_URL: the central API server.
QString apiBase();
// QUORVEL_UPLOADS_URL: the upload server.
QString uploadsBase();
// QUORVEL_WEB_URL: the maker's web site.
QString webBase();
// QUORVEL_GOOGLE_RELAY_URL and QUORVEL_APPLE_RELAY_URL: the sign-in relays.
QString googleRelayBase();
QString appleRelayBase();
// QUORVEL_APPLE_AUTH_URL: Apple's sign-in authorisation server.
QString appleAuthBase();

// QUORVEL_SUPPORT_EMAIL: the address users are asked to write to when a
// request of theirs failed.
QString supportEmail();

// base + path; path starts with "/".
QUrl api(const QString &path);
QUrl uploads(const QString &path);
QUrl web(const QString &path);
QUrl googleRelay(const QString &path);
QUrl appleRelay(const QString &path);
QUrl appleAuth(const QString &path);

// QUORVEL_PBX_PORT: the port of every PBX server's API and app WebSocket (8180).
int pbxPort();

// "https://<host>:<port><path>" of a PBX server; an empty (invalid) address
// when host is not a host name.
QUrl pbx(const QString &host, const QString &path);
// "wss://<host>:<port><path>" of a PBX server's app WebSocket; invalid on a bad host.
QUrl pbxWebSocket(const QString &host, const QString &path);

// A DNS host name (letters, digits, hyphens in dot-separated labels) or an
// IPv4/IPv6 literal (an IPv6 zone id of letters and digits only), and nothing
// else: no scheme, port, path, user or blank.
bool isHostName(const QString &text);

// "invalid" or a name under it: the reserved domain that exists nowhere
// (the placeholder defaults above are such names). No such name is ever
// sent to a resolver; a request to one fails at once.
bool isReservedInvalid(const QString &host);

} // namespace Endpoints
