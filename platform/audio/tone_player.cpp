#include "platform/audio/tone_player.h"

#include "base/process_reset.h"

namespace platform {

namespace {

TonePlayerFactory &factory()
{
    static TonePlayerFactory instance;
    [[maybe_unused]] static const bool reset = processReset::add([] { instance = {}; });
    return instance;
}

} // namespace

std::unique_ptr<TonePlayer> createTonePlayer()
{
    if (factory())
        return factory()();
    return createSystemTonePlayer();
}

void setTonePlayerFactory(TonePlayerFactory f)
{
    factory() = std::move(f);
}

} // namespace platform
