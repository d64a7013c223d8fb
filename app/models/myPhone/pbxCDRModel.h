#pragma once

#include "base/json_read.h"

#include <QString>

// One call record of a PBX, as the call records page shows it. calldate is
// the start of the call in UTC without a zone mark.
class PBXCDRModel final {
public:
    // Throws JsonReadError (or std::invalid_argument for a duration or billsec
    // that is no integer): a row that does not read fails as a whole.
    static PBXCDRModel fromJson(const Json &json);

    [[nodiscard]] bool isAnswered() const { return disposition == QLatin1String("ANSWERED"); }

    QString calldate;
    QString src;
    QString dst;
    qint64 duration = 0;
    QString disposition;
    bool isvideocall = false;
    QString src_username;
    QString src_name;
    QString dst_username;
    QString dst_name;
};

// A whole quotient and its remainder.
struct ModVal {
    qint64 quotient = 0;
    qint64 remainder = 0;

    static ModVal of(qint64 value, qint64 divisor) { return {value / divisor, value % divisor}; }
};

// "1d 2hr 3min 4sec" with the zero parts left out; "" for 0 seconds.
QString displayDuration(qint64 seconds);
