#include "base/process_reset.h"

#include <QEventLoop>
#include <QTimer>

#include <vector>

namespace processReset {

namespace {

// Never destroyed: a static that adds its hook may outlive this file's statics.
std::vector<std::function<void()>> &hooks()
{
    static auto *list = new std::vector<std::function<void()>>();
    return *list;
}

// How many Awaited are held, and the loop that waits for none.
int held = 0;
QEventLoop *waiting = nullptr;

} // namespace

bool add(std::function<void()> hook)
{
    hooks().push_back(std::move(hook));
    return true;
}

void run()
{
    // A hook may be the first use of another static, which adds its own
    // hook: each is copied out before it runs, and the later ones run too.
    for (std::size_t i = 0; i < hooks().size(); ++i) {
        const std::function<void()> hook = hooks()[i];
        hook();
    }
}

Awaited::Awaited()
{
    ++held;
}

Awaited::~Awaited()
{
    if (--held == 0 && waiting)
        waiting->quit();
}

bool settle(std::chrono::milliseconds bound)
{
    if (held == 0 || waiting)
        return held == 0;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(bound);
    waiting = &loop;
    loop.exec();
    waiting = nullptr;
    return held == 0;
}

} // namespace processReset
