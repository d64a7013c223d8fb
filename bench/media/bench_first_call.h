#pragma once

// The first call of a process: each side a new process with a new user's
// home, registered as the app registers (its placeholder STUN server), and
// timed as the app's user feels it: from the tap (capture, then the dial)
// until the INVITE is on the wire, and from the answer (capture, then the
// answer) until the 200 is. The second call of the same processes is the
// reference. GStreamer's registry is either built already (one file that
// every process shares) or cold (an empty file of the process's own: a
// machine's first run).
#include "tests/sipsupport/kamailio_fixture.h"

#include <QStringList>

namespace benchfirst {

// The users the rows take from the fixture (two per process pair).
inline constexpr int kUsers = 2;

// True when the arguments make this process one side of a first call.
bool isChild(const QStringList &args);
// That side's run; its figures go to standard output, one per line.
int runChild(const QStringList &args);

// Runs `rounds` pairs of new processes with a built registry and `coldRounds`
// with cold ones, users `firstUser` and the next, and prints their rows.
void printRows(const sipsupport::Kamailio &kamailio, const QString &program, int firstUser, int rounds, int coldRounds);

} // namespace benchfirst
