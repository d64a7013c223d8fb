#pragma once

#include <QString>

// The addresses of the pictures of users and extensions. A user name or a
// number is one path segment, percent-encoded, so that no "/", "?", "#" or
// ".." in it can point the address anywhere else.
namespace pictureAddress {

// The uploads server's "/images/" + user name + ".png".
QString ofUser(const QString &username);
// "https://" + PBX host + port + "/images/exten-" + number + ".png"; "" when
// host is not a host name.
QString ofExtension(const QString &host, const QString &number);
// The uploads server's "/images/no-image-profile.jpg".
QString noImage();

} // namespace pictureAddress
