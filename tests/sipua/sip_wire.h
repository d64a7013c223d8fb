#pragma once

#include <QString>

// A SIP message written with plain line ends, as it goes on the wire (CRLF).
inline QString wire(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return text;
}
