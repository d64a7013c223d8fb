#include "platform/launcher/url_launcher.h"

#include "base/process_reset.h"

namespace platform {

namespace {
std::unique_ptr<UrlLauncher> &registered()
{
    static std::unique_ptr<UrlLauncher> launcher;
    [[maybe_unused]] static const bool reset = processReset::add([] { launcher.reset(); });
    return launcher;
}
} // namespace

UrlLauncher *urlLauncher()
{
    return registered().get();
}

void setUrlLauncher(std::unique_ptr<UrlLauncher> launcher)
{
    registered() = std::move(launcher);
}

} // namespace platform
