#pragma once

#include <chrono>

// The delays and time-outs of the app, in one place so that a test can
// shorten them and Globals::resetForTests() brings them all back. Each
// owner reaches its own under the name it has always had (for instance
// HomePageWidget::initDelay is initDelay here).
struct Timings {
    // Requests: the sign-in and re-authentication requests and the sign-in
    // page's other requests; the central API (httpApi, and the account
    // editor's requests); the per-join requests that have a time-out.
    std::chrono::milliseconds accountTimeout{10000};
    std::chrono::milliseconds httpApiTimeout{10000};
    std::chrono::milliseconds pbxApiTimeout{10000};

    // The app WebSocket: the pause before a start opens its channel, and
    // before a retry starts.
    std::chrono::milliseconds wsStartDelay{1000};
    std::chrono::milliseconds wsRetryDelay{2000};

    // SIP accounts: how long a start of the agent counts as under way while
    // the agent tells nothing of it; the pause between two capture attempts.
    std::chrono::milliseconds registrationWait{10000};
    std::chrono::milliseconds captureRetryDelay{2000};
    // After a disconnect that the central API took, the lists reload this much later.
    std::chrono::milliseconds disconnectReloadDelay{5000};
    // The first wait before a failed join, or a joins list that did not
    // load, is tried again; each later one doubles, as a registration's
    // does (platform::sip::Backoff), scaled by this over its first wait.
    std::chrono::milliseconds joinRetryFirst{4000};

    // The wait between bringing the window forward and acknowledging a pushed call.
    std::chrono::milliseconds pushAckDelay{1000};

    // The app-start call's time-out.
    std::chrono::milliseconds appStartTimeout{8000};

    // The home shell's timers.
    std::chrono::milliseconds initDelay{2000};
    std::chrono::milliseconds reRegistrationInterval{600000};
    std::chrono::milliseconds logoutDelay{1000};
    std::chrono::milliseconds reloadBookingsDelay{2000};
    // How long the directory's start without a join waits before it acts.
    std::chrono::milliseconds joinsPageDelay{1000};
    // How long the PBX users page of a join without a host name waits before it loads.
    std::chrono::milliseconds usersPageDelay{1000};
    // How long the joins page's "+" waits before the join-request sheet opens.
    std::chrono::milliseconds joinRequestSheetDelay{1000};

    // The call window's auto-answer delay and clock tick, in ms.
    int autoAnswerDelayMs = 1000;
    int callTickMs = 1000;
    // How long a press lasts before it counts as a long press, in ms.
    int longPressMs = 500;
    // How long a snack bar message stays.
    std::chrono::milliseconds snackDuration{4000};

    // The sign-in relays' polling: the pause between rounds, the Google
    // rounds and the Apple attempts.
    struct RelayPolling {
        std::chrono::milliseconds interval{2000};
        int googleRounds = 30;
        int appleAttempts = 15;
    };
    RelayPolling relayPolling;
};
