#include "platform/launcher/url_launcher.h"

namespace platform {

namespace {
std::unique_ptr<UrlLauncher> &registered()
{
    static std::unique_ptr<UrlLauncher> launcher;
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
