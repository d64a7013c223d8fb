/*
 * Holds the process's one MediaDevices and names DTMF tones.
 */
#include "platform/media/media_devices.h"

#include "base/process_reset.h"

namespace platform {

namespace {
std::unique_ptr<MediaDevices> &slot()
{
    static std::unique_ptr<MediaDevices> instance;
    [[maybe_unused]] static const bool reset = processReset::add([] { instance.reset(); });
    return instance;
}
} // namespace

MediaDevices *mediaDevices()
{
    return slot().get();
}
void setMediaDevices(std::unique_ptr<MediaDevices> devices)
{
    // Destroys the previous implementation, so pointers taken from mediaDevices() before this call
    // dangle.
    slot() = std::move(devices);
}

QString dtmfToneName(int event)
{
    static const char tones[] = "0123456789*#ABCD";
    // Events 10 and 11 give * and #, 12 to 15 give A to D.
    if (event < 0 || event > 15)
        return {};
    return QString(QLatin1Char(tones[event]));
}

} // namespace platform
