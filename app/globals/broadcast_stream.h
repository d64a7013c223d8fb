#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// A broadcast stream of texts, like the streams of the app's message bus.
// It holds no messages: a text posted while nobody listens is lost, and a
// listener sees only texts posted after it subscribed. Delivery happens on a
// later turn of the event loop, to each listener in subscription order; a
// listener that throws ends its own handling only.
class BroadcastStream final : public QObject {
    Q_OBJECT
public:
    using Listener = std::function<void(const QString &)>;

    // Cancels on destruction; movable, not copyable. An empty subscription is
    // the "field is empty" state of a page that has not subscribed yet.
    class Subscription final {
    public:
        Subscription() = default;
        ~Subscription() { cancel(); }
        Subscription(Subscription &&other) noexcept;
        Subscription &operator=(Subscription &&other) noexcept;
        Subscription(const Subscription &) = delete;
        Subscription &operator=(const Subscription &) = delete;

        void cancel();
        [[nodiscard]] bool active() const;
        explicit operator bool() const { return active(); }

    private:
        friend class BroadcastStream;
        Subscription(std::weak_ptr<struct BroadcastStreamState> state, std::uint64_t id);
        std::weak_ptr<struct BroadcastStreamState> _state;
        std::uint64_t _id = 0;
    };

    explicit BroadcastStream(QObject *parent = nullptr);
    ~BroadcastStream() override;

    // Schedules delivery to the current listeners and returns at once.
    void post(const QString &text);
    // Same as post(); the name the original's callers use.
    void add(const QString &text) { post(text); }

    // onError runs when the listener throws (the page's "548: Some Error1").
    [[nodiscard]] Subscription listen(Listener listener, std::function<void()> onError = {});
    [[nodiscard]] bool hasListener() const;

private:
    std::shared_ptr<struct BroadcastStreamState> _state;
};

struct BroadcastStreamState {
    struct Entry {
        std::uint64_t id;
        BroadcastStream::Listener listener;
        std::function<void()> onError;
    };
    std::vector<Entry> listeners;
    std::uint64_t nextId = 1;
};
