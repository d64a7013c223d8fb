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

// How many Awaited are held, the pauses under way, and the loop that waits
// for neither.
int held = 0;
std::vector<QTimer *> pauses;
bool endingPauses = false;
QEventLoop *waiting = nullptr;

bool settled()
{
    return held == 0 && pauses.empty();
}

// Checked a turn later: a task whose pause ended often pauses again at once.
void quitIfSettled()
{
    if (waiting) {
        QTimer::singleShot(0, waiting, [] {
            if (waiting && settled())
                waiting->quit();
        });
    }
}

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
    --held;
    quitIfSettled();
}

Pause::Pause(QTimer &timer) : _timer(timer)
{
    pauses.push_back(&timer);
    if (endingPauses)
        timer.start(0);
}

Pause::~Pause()
{
    std::erase(pauses, &_timer);
    quitIfSettled();
}

bool settle(std::chrono::milliseconds bound)
{
    if (waiting)
        return settled();
    for (QTimer *timer : pauses)
        timer->start(0);
    if (settled())
        return true;
    endingPauses = true;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(bound);
    waiting = &loop;
    loop.exec();
    waiting = nullptr;
    endingPauses = false;
    return settled();
}

} // namespace processReset
