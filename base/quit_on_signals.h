#pragma once

class QCoreApplication;

// SIGTERM and SIGINT end app's event loop from the loop itself: the handler
// only writes a byte that a socket notifier reads. False when the signals
// cannot be watched. For the command-line programs (the simulator, the
// demo's answering extension), which scripts stop with SIGTERM.
bool quitOnSignals(QCoreApplication &app);
