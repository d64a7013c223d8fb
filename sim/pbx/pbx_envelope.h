#pragma once

#include "base/json_read.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace sim::pbx {

// What a PBX reads from the body of an enciphered request: {"data": text},
// the text the Base64 of the AES-CBC cipher text of a JSON request, with the
// key and IV the first 16 characters of the join's texts.
struct Envelope {
    bool shaped = false;      // the body is an object with one text under "data"
    std::optional<Json> json; // the deciphered request
    QString refusal;          // why there is none
};

Envelope openEnvelope(const QByteArray &body, const QString &key, const QString &iv);

} // namespace sim::pbx
