#pragma once

#include "platform/sip/fake_user_agent.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <utility>

class CallScreenWidget;

namespace platform {
class FakeTonePlayer;
} // namespace platform

namespace calltest {

// The media capture and release of the call tests: every capture asked for
// is recorded and answers a fake stream (or fails, `failures` times); every
// stream released is recorded. Registered while it lives.
class Media final {
public:
    Media();
    ~Media();
    Media(const Media &) = delete;
    Media &operator=(const Media &) = delete;

    // How often that stream was released.
    [[nodiscard]] int releasesOf(const platform::sip::MediaStreamPtr &stream) const;

    int failures = 0;
    // How long a capture takes (0: it completes at once).
    std::chrono::milliseconds delay{0};
    QList<std::pair<bool, bool>> captures; // (audio, video)
    QList<platform::sip::MediaStreamPtr> made;
    QList<platform::sip::MediaStreamPtr> released;
};

// The app's ring-tone player, a fake (FakeTonePlayer::install() before first use).
platform::FakeTonePlayer &ringTone();

// The window's buttons as one text: rows top first joined by " | ", titles
// by ",", an untitled button as "-".
QString rowsText(const CallScreenWidget &window);

// Runs the window's pending rebuild and everything posted before it.
void settle();

} // namespace calltest
