#pragma once

#include <functional>
#include <thread>

namespace platform::gstmedia {

// What a process's first call waits for and later calls do not: GStreamer's
// start (on a machine's first run, its plug-in registry too), the loading of
// the plug-ins a call's elements come from and the connection's certificate.
// startWarmUp() does that once per process on a thread of its own, never the
// Qt thread; later calls return at once.
void startWarmUp();

// Blocks until a warm-up that is still running has ended (what the call
// would have spent on the same work anyway); returns at once when none was
// started or it is over. Never starts one.
void awaitWarmUp();

// For tests: how many warm-ups this process started (0 or 1), and whether
// one is running.
int warmUpsStarted();
bool warmUpRunning();
// For tests: the thread the warm-up ran on (a default id before it began),
// and a step it takes first, on that thread (a test holds it there).
std::thread::id warmUpThread();
void setWarmUpFirstStepForTests(std::function<void()> step);

} // namespace platform::gstmedia
