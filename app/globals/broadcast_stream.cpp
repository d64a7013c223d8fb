#include "app/globals/broadcast_stream.h"

#include "base/console.h"

#include <QTimer>

#include <algorithm>

BroadcastStream::Subscription::Subscription(std::weak_ptr<BroadcastStreamState> state, std::uint64_t id)
    : _state(std::move(state)), _id(id)
{
}

BroadcastStream::Subscription::Subscription(Subscription &&other) noexcept
    : _state(std::move(other._state)), _id(other._id)
{
    other._id = 0;
}

BroadcastStream::Subscription &BroadcastStream::Subscription::operator=(Subscription &&other) noexcept
{
    if (this != &other) {
        cancel();
        _state = std::move(other._state);
        _id = other._id;
        other._id = 0;
    }
    return *this;
}

void BroadcastStream::Subscription::cancel()
{
    if (auto state = _state.lock()) {
        auto &list = state->listeners;
        list.erase(std::remove_if(list.begin(), list.end(), [this](const auto &e) { return e.id == _id; }), list.end());
    }
    _state.reset();
    _id = 0;
}

bool BroadcastStream::Subscription::active() const
{
    auto state = _state.lock();
    if (!state)
        return false;
    return std::any_of(state->listeners.begin(), state->listeners.end(), [this](const auto &e) { return e.id == _id; });
}

BroadcastStream::BroadcastStream(QObject *parent) : QObject(parent), _state(std::make_shared<BroadcastStreamState>()) {}

BroadcastStream::~BroadcastStream() = default;

void BroadcastStream::post(const QString &text)
{
    // The receivers are the listeners present now; one that cancels before
    // the delivery turn receives nothing.
    std::vector<std::uint64_t> receivers;
    receivers.reserve(_state->listeners.size());
    for (const auto &entry : _state->listeners)
        receivers.push_back(entry.id);
    if (receivers.empty())
        return;

    std::weak_ptr<BroadcastStreamState> weak = _state;
    QTimer::singleShot(0, this, [weak, receivers = std::move(receivers), text] {
        for (std::uint64_t id : receivers) {
            auto state = weak.lock();
            if (!state)
                return;
            auto it = std::find_if(state->listeners.begin(), state->listeners.end(),
                                   [id](const auto &e) { return e.id == id; });
            if (it == state->listeners.end())
                continue;
            // Copies, so that a listener may cancel itself or others while it runs.
            BroadcastStream::Listener listener = it->listener;
            std::function<void()> onError = it->onError;
            try {
                listener(text);
            } catch (const std::exception &e) {
                print(QStringLiteral("BroadcastStream: listener failed: ") + QString::fromUtf8(e.what()));
                if (onError)
                    onError();
            } catch (...) {
                print(QStringLiteral("BroadcastStream: listener failed"));
                if (onError)
                    onError();
            }
        }
    });
}

BroadcastStream::Subscription BroadcastStream::listen(Listener listener, std::function<void()> onError)
{
    const std::uint64_t id = _state->nextId++;
    _state->listeners.push_back({id, std::move(listener), std::move(onError)});
    return Subscription(_state, id);
}

bool BroadcastStream::hasListener() const
{
    return !_state->listeners.empty();
}
