#pragma once

#include <QObject>
#include <QPointer>

class QWidget;
class ZKFocusRing;

// The keyboard habits every window of the app shares, watched once for the
// whole application:
//  - the one focus look: a ring, dark outside and white inside, drawn over
//    the control that took the focus by Tab (never after a click), so it
//    shows on light fills, on the accent and on dark screens alike; focus
//    given back by the app brings back the ring the control had. A control
//    may give its shape with the properties "zkFocusRadius" (a double) and
//    "zkFocusRect" (a QRectF in its own coordinates);
//  - Enter and Return press the focused push button, as Space does;
//  - every control has a name for a screen reader (ZKAccessible);
//  - a plain scroll area is a panel, not a stop of the Tab chain (what it
//    holds is: the area scrolls to each control that takes the focus).
class ZKFocusLook final : public QObject {
    Q_OBJECT
public:
    // Watches the running application; calling it again does nothing.
    static void install();
    // The control the ring is drawn on now, or null.
    [[nodiscard]] static QWidget *ringedWidget();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit ZKFocusLook(QObject *parent);
    void ring(QWidget *widget);
    void unring();

    QPointer<ZKFocusRing> _ring;
    // The control that had the ring when the focus left it last.
    QPointer<QWidget> _lastRinged;
};

namespace ZKFocus {

// Moves the focus to the next (or previous) control inside scope, wrapping
// around at its ends: what Tab does in a dialog, sheet or call window that
// is on top. False when scope holds no control.
bool cycleWithin(QWidget *scope, bool next);
// The same in the order the eye reads scope's controls (rows from the top,
// each from the left), whatever order they were made in: what Tab does in
// a window whose pages are made and filled as the user opens them.
bool cycleInReadingOrder(QWidget *scope, bool next);

// The first control of scope's Tab chain that takes text, or null: what
// takes the focus when a page or form opens.
[[nodiscard]] QWidget *firstField(QWidget *scope);
// The first control of scope's Tab chain, or null.
[[nodiscard]] QWidget *firstControl(QWidget *scope);

} // namespace ZKFocus
