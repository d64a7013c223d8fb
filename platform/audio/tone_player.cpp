#include "platform/audio/tone_player.h"

namespace platform {

namespace {

TonePlayerFactory &factory()
{
    static TonePlayerFactory instance;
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
