#pragma once

#include <QString>

namespace sim {

// The codes the service sends a user by mail (a password reset, an e-mail
// address to verify). The simulator mails nothing: in the demo (`print` set
// by quorvel-sim --demo-pbx) each code goes to the simulator's own console in
// one line, where the demo's user reads it; the client never sees it there.
struct DemoCodes {
    bool print = false;

    // purpose: "password reset", "e-mail verification"; to: whom it is for.
    void sent(const QString &purpose, const QString &to, const QString &code) const;
};

} // namespace sim
