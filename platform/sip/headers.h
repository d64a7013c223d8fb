#pragma once

#include "platform/sip/grammar.h"
#include "platform/sip/uri.h"

#include <QList>
#include <QString>

#include <optional>

// The structured header values the agent reads and writes: parameter lists,
// name-addr (From, To, Contact, Route), Via and CSeq.
namespace platform::sip {

struct Param {
    QString name;
    std::optional<QString> value; // as written: a token, a host or a quoted-string with its quotes
};

class Params {
public:
    [[nodiscard]] std::optional<QString> get(QStringView name) const;
    [[nodiscard]] bool has(QStringView name) const { return get(name).has_value(); }
    void set(const QString &name, const std::optional<QString> &value = std::nullopt);
    void remove(QStringView name);
    // ";name=value;flag"
    [[nodiscard]] QString toString() const;
    void appendTo(QString &out) const;

    QList<Param> items;
};

// Reads *( SEMI generic-param ) at the cursor. Strict: an empty name (";;"),
// a value that is neither token, host nor quoted-string, or a repeated
// parameter fails.
bool parseParams(grammar::Cursor &c, Params &out);

struct NameAddr {
    QString displayName; // "" when none
    Uri uri;
    Params params;

    [[nodiscard]] QString tag() const { return params.get(u"tag").value_or(QString()); }
    // Always in the bracketed form: "Name" <uri>;params
    [[nodiscard]] QString toString() const;
    void appendTo(QString &out) const;
};

// One name-addr or addr-spec with its header parameters, ending at a
// comma or the end. An addr-spec (no brackets) cannot carry URI parameters
// or headers; a tag must be a token.
std::optional<NameAddr> parseNameAddr(grammar::Cursor &c);
// A header value that is one name-addr (From, To).
std::optional<NameAddr> parseSingleNameAddr(QStringView value);
// A comma list of name-addrs (Contact, Route, Record-Route); none when any
// element is malformed or the list has empty elements.
std::optional<QList<NameAddr>> parseNameAddrList(QStringView value);

struct Via {
    QString protocol = QStringLiteral("SIP/2.0");
    QString transport; // upper case: "WSS", "UDP", …
    QString host;
    int port = 0;
    Params params;

    [[nodiscard]] QString branch() const { return params.get(u"branch").value_or(QString()); }
    // sent-by: host[:port]
    [[nodiscard]] QString sentBy() const;
    [[nodiscard]] QString toString() const;
    void appendTo(QString &out) const;
};

std::optional<QList<Via>> parseVias(QStringView value);

struct CSeq {
    quint32 number = 0;
    QString method;
    [[nodiscard]] QString toString() const { return QString::number(number) + QLatin1Char(' ') + method; }
};

std::optional<CSeq> parseCSeq(QStringView value);

// A comma list of tokens (Allow, Supported, Require, …).
std::optional<QStringList> parseTokenList(QStringView value);

// Splits a header value at commas outside quoted strings and angle brackets.
QList<QStringView> splitList(QStringView value);

} // namespace platform::sip
