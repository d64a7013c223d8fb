#include "platform/audio/fake_tone_player.h"

#include <algorithm>

namespace platform {

namespace {

// Never destroyed: a player held by another static (the app's tone players)
// is destroyed after this file's statics, and still erases itself here.
std::vector<FakeTonePlayer *> &alive()
{
    static auto *list = new std::vector<FakeTonePlayer *>();
    return *list;
}

} // namespace

FakeTonePlayer::FakeTonePlayer()
{
    alive().push_back(this);
}

FakeTonePlayer::~FakeTonePlayer()
{
    std::erase(alive(), this);
}

void FakeTonePlayer::play(const QString &asset)
{
    operations << QStringLiteral("play ") + asset;
    playing = true;
}

void FakeTonePlayer::stop()
{
    operations << QStringLiteral("stop");
    playing = false;
}

void FakeTonePlayer::install()
{
    setTonePlayerFactory([] { return std::make_unique<FakeTonePlayer>(); });
}

const std::vector<FakeTonePlayer *> &FakeTonePlayer::instances()
{
    return alive();
}

} // namespace platform
