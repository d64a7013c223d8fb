#pragma once

#include "base/ordered_map.h"

#include <QString>

#include <initializer_list>
#include <optional>
#include <utility>

// One message of the app's bus, read the way every listener reads it: as the
// query of a fixed address. Pairs split at "&" and at their first "=", "+" is
// a blank, "%" escapes are decoded, "#" ends the message, the later of two
// equal keys wins, and a message without "action" has the action "null".
class BusMessage final {
public:
    static BusMessage parse(const QString &text);

    [[nodiscard]] QString action() const;
    // The value under key, or "" when absent.
    [[nodiscard]] QString value(const QString &key) const;
    // The value under key, or none when absent.
    [[nodiscard]] std::optional<QString> get(const QString &key) const;
    [[nodiscard]] bool has(const QString &key) const { return _pairs.contains(key); }
    [[nodiscard]] const OrderedMap<QString, QString> &pairs() const { return _pairs; }

private:
    OrderedMap<QString, QString> _pairs;
};

// Builds "action=<name>&key=value..." with every key and value percent-encoded,
// so that outside text (a typed number, a Call-ID, a server's message) stays
// one value and can never add a key or change the action.
QString busMessage(const QString &action, std::initializer_list<std::pair<QString, QString>> pairs = {});

// Percent-decoding of one query component ("+" is a blank; a "%" not followed
// by two hex digits stays as it is).
QString decodeQueryComponent(const QString &text);
