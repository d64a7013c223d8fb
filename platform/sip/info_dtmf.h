#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// DTMF digits that a peer sends by SIP INFO instead of in the media, in the
// two bodies softphones and PBXs use: application/dtmf-relay
// ("Signal=7\r\nDuration=160\r\n") and application/dtmf ("7").
namespace platform::sip::infodtmf {

// The body types taken, as an Accept header lists them.
inline constexpr const char *acceptedTypes = "application/dtmf-relay, application/dtmf";

// contentType, parameters aside, is one of the accepted types.
[[nodiscard]] bool isDigitType(const QString &contentType);

// The RFC 4733 event code of the digit in a body of an accepted type: 0-9,
// 10 "*", 11 "#", 12-15 "A"-"D", 16 flash (a signal given as its event
// code is taken too); none when the body names no event.
[[nodiscard]] std::optional<int> digitEvent(const QString &contentType, const QByteArray &body);

} // namespace platform::sip::infodtmf
