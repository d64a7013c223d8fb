#pragma once

#include "app/globals/coalescedBuild.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/models/booking_screens.h"

#include <QPointer>
#include <QString>
#include <QWidget>

// A screen of the in-app booking flow. Its build makes what it shows afresh,
// either its own view or, when the booking screen name says so, the next
// screen of the flow in its place; a rebuild is coalesced and runs on the
// next turn, so a handler of the old view may ask for it.
class FlowScreen : public QWidget {
    Q_OBJECT
public:
    explicit FlowScreen(QWidget *parent = nullptr);

    void rebuild() { _build.request(); }
    // What the screen shows now: its own view or the next screen.
    [[nodiscard]] QWidget *shown() const { return _shown; }

protected:
    // Makes what the screen shows; called at once by buildNow and on every rebuild.
    virtual QWidget *build() = 0;
    // The first build, from the subclass's constructor.
    void buildNow();
    // The flow screen that shows this one in its place, or null.
    [[nodiscard]] FlowScreen *holder() const;

private:
    QPointer<QWidget> _shown;
    CoalescedBuild _build{this, [this] { buildNow(); }};
};
