#pragma once

#include "sim/core/http.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace sim {

// One part of a multipart/form-data body, as it arrived.
struct FormPart {
    QByteArray disposition;          // the Content-Disposition header's value, as sent
    QByteArray contentType;          // empty when the part has none
    QString name;                    // the name="..." of the disposition, undecoded
    std::optional<QString> filename; // the filename="..." when there is one
    QByteArray body;
};

// The parts of a multipart/form-data request in their order; none when the
// request is not one (no boundary, no closing delimiter, a part without head).
std::optional<std::vector<FormPart>> parseFormData(const Request &request);

} // namespace sim
