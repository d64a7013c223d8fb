#pragma once

#include <QHash>
#include <QString>

#include <vector>

namespace sim {

// The password-reset service "/api/pwdreset" ("PWDRESET_START",
// "PWDRESET_CONFIRM_EMAIL", "PWDRESET_NEW_PASSWORD"). A start for a known
// user name or e-mail mails a code (readable here, as a user reads the
// mail); the code then confirms the address and sets the new password.
// Refusals are answered 500 with a "message".
struct CentralPwdReset {
    // The code last mailed, by the user name the start named.
    QHash<QString, QString> codes;
    // The actions in arrival order.
    std::vector<QString> actions;
};

} // namespace sim
