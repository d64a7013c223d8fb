#include "base/process_reset.h"

#include <QEventLoop>
#include <QTimer>

#include <algorithm>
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
std::vector<Pause *> pauses;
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

Pause::Pause(QTimer &timer) : Pause(timer, {}) {}

Pause::Pause(QTimer &timer, std::function<void()> end) : _timer(timer), _end(std::move(end))
{
    pauses.push_back(this);
    if (endingPauses)
        this->end();
}

Pause::~Pause()
{
    std::erase(pauses, this);
    quitIfSettled();
}

void Pause::end()
{
    if (_end)
        _end();
    else
        _timer.start(0);
}

bool settle(std::chrono::milliseconds bound)
{
    if (waiting)
        return settled();
    // Ending one pause may resume its task at once, which ends or adds others.
    endingPauses = true;
    const std::vector<Pause *> under = pauses;
    for (Pause *pause : under) {
        if (std::find(pauses.begin(), pauses.end(), pause) != pauses.end())
            pause->end();
    }
    if (settled()) {
        endingPauses = false;
        return true;
    }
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
