#pragma once

#include "app/globals/broadcast_stream.h"
#include "app/globals/coalescedBuild.h"

#include <QMetaObject>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <chrono>

// The root page: runs the start sequence, listens on the main stream, and
// shows one of three views (welcome, sign-in, home shell). Logout is
// carried out here.
class MyHomePage final : public QWidget {
    Q_OBJECT
public:
    enum class View { welcome, login, shell };

    explicit MyHomePage(QWidget *parent = nullptr);
    ~MyHomePage() override;

    bool starting = true;
    bool showLogin = false;

    // The view the page shows now, and the one a build would show.
    [[nodiscard]] View currentView() const { return _viewKind; }
    [[nodiscard]] QWidget *currentWidget() const { return _view; }
    [[nodiscard]] View viewToBuild() const;

    // Rebuilds on the next turn; several calls in one turn make one build.
    void rebuild();

    void _attachStreamListener();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void startApp();
    void beginStartSequence();
    [[nodiscard]] QCoro::Task<void> _startSequence();
    [[nodiscard]] static QCoro::Task<void> _loadSessionIfNeeded();
    [[nodiscard]] QCoro::Task<void> _doLogout();
    void build();

    BroadcastStream::Subscription streamSubscription;
    QMetaObject::Connection connectivitySubscription;
    QWidget *_view = nullptr;
    View _viewKind = View::welcome;
    CoalescedBuild _rebuild{this, [this] { build(); }};
    bool _painted = false;
    bool _startBegun = false;
    // How long a shown page waits for its first frame before its start steps.
    static constexpr std::chrono::milliseconds firstPaintBound{200};
};
