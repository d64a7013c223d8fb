#include "app/callWindows.h"

#include "app/floatingCallWindows.h"
#include "base/process_reset.h"

namespace {

callWindows::Factory &factory()
{
    static callWindows::Factory f;
    [[maybe_unused]] static const bool reset = processReset::add([] { f = {}; });
    return f;
}

} // namespace

namespace callWindows {

void setFactory(Factory f)
{
    factory() = std::move(f);
}

std::unique_ptr<CallWindows> create(QWidget *shell)
{
    if (factory())
        return factory()(shell);
    return std::make_unique<FloatingCallWindows>(shell);
}

} // namespace callWindows
