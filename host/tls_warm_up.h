#pragma once

#include <thread>

// Readies the TLS library (its algorithm tables and providers, what every
// first TLS context costs) on a thread of its own while the window system
// and the app library load, so that the app's first HTTPS request finds it
// done. The thread ends by itself; wait() joins it.
class TlsWarmUp {
public:
    TlsWarmUp();
    ~TlsWarmUp();
    TlsWarmUp(const TlsWarmUp &) = delete;
    TlsWarmUp &operator=(const TlsWarmUp &) = delete;

    void wait();

private:
    std::thread _thread;
};
