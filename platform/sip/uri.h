#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>
#include <utility>

namespace platform::sip {

// A URI as SIP carries it (RFC 3261 19.1): sip: and sips: URIs are read
// component by component; any other scheme is kept whole (absoluteURI).
// Components are kept escaped as received, so that a URI read from the
// network is written back octet for octet; the accessors decode.
class Uri {
public:
    Uri() = default;

    // Strict: none when the text is not a URI of the grammar.
    static std::optional<Uri> parse(QStringView text);
    // sip:user@host[:port] (user escaped as needed; no user when empty).
    static Uri sip(const QString &user, const QString &host, int port = 0);

    [[nodiscard]] bool isValid() const { return !_scheme.isEmpty(); }
    [[nodiscard]] QString scheme() const { return _scheme; } // lower case
    [[nodiscard]] bool isSip() const;
    [[nodiscard]] QString user() const; // decoded; "" when none
    [[nodiscard]] bool hasUser() const { return _hasUser; }
    [[nodiscard]] QString host() const { return _host; }
    [[nodiscard]] int port() const { return _port; } // 0 when none

    // A parameter's decoded value: "" when present without a value, none when absent.
    [[nodiscard]] std::optional<QString> param(QStringView name) const;
    [[nodiscard]] bool hasParam(QStringView name) const { return param(name).has_value(); }
    // Sets or replaces a parameter (escaped as needed); none for a bare flag ("lr").
    void setParam(const QString &name, const std::optional<QString> &value = std::nullopt);
    void removeParam(QStringView name);
    // The URI has a headers component ("?Route=…").
    [[nodiscard]] bool hasHeaders() const { return !_headers.isEmpty(); }

    [[nodiscard]] QString toString() const;
    // toString() at the end of out, without a string of its own.
    void appendTo(QString &out) const;
    // The address-of-record form: scheme, user and host[:port]; no parameters.
    [[nodiscard]] QString toAor() const;

    // Same scheme, user, host and port (RFC 3261 19.1.4 in the parts the agent compares).
    [[nodiscard]] bool sameAddress(const Uri &other) const;

private:
    QString _scheme;
    QString _opaque; // everything after "scheme:" for other schemes
    bool _hasUser = false;
    QString _user; // escaped
    std::optional<QString> _password;
    QString _host;
    int _port = 0;
    QList<std::pair<QString, std::optional<QString>>> _params; // escaped
    QString _headers;                                          // escaped, without "?"
};

// Makes the Request-URI for a target a user typed: a number or user name
// becomes sip:<target>@domain, "user@host" becomes sip:user@host, a sip: or
// sips: URI is taken as it is. Characters that a user part cannot carry
// (a blank, say) are escaped; none when the text cannot be made a SIP URI
// (control characters, "<", ">", a quote, a bad host, headers in the URI).
std::optional<Uri> targetUri(const QString &target, const QString &domain);

// A value for a header of a SIP URI ("?Replaces=…"), escaped as hvalue
// requires (RFC 3261 25.1).
[[nodiscard]] QString escapeUriHeaderValue(QStringView value);

// Host names, IPv4 and bracketed IPv6 literals of RFC 3261's grammar.
[[nodiscard]] bool isValidHost(QStringView host);

} // namespace platform::sip
