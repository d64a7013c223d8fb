#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

// A view's coalesced rebuild: request() as often as wanted within one turn
// of the event loop, and the build runs once, on the next turn, while the
// view lives. Never from a paint event.
class CoalescedBuild final {
public:
    CoalescedBuild(QObject *view, std::function<void()> build) : _view(view), _build(std::move(build)) {}

    void request()
    {
        if (_pending || !_view)
            return;
        _pending = true;
        QMetaObject::invokeMethod(
            _view.data(),
            [this] {
                _pending = false;
                _build();
            },
            Qt::QueuedConnection);
    }
    [[nodiscard]] bool pending() const { return _pending; }

private:
    QPointer<QObject> _view;
    std::function<void()> _build;
    bool _pending = false;
};
