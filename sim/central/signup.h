#pragma once

#include "base/json_read.h"

#include <QHash>
#include <QString>

#include <vector>

namespace sim {

// Sign-up and e-mail verification of the central API ("/api/account":
// "SIGNUP", "VERIFY_EMAIL"). A new account cannot sign in (401 with its
// "email") until its address is verified with the code last mailed for it.
// Tests read the codes here, as a user reads the mail.
struct CentralSignup {
    // The code last mailed for each address.
    QHash<QString, QString> codes;
    // The "data" of every "SIGNUP", in arrival order.
    std::vector<Json> signups;
};

} // namespace sim
