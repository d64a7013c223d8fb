#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>

class ZKLoader1;

// What a control or page shows while a wait that the user started runs: at
// once the target stops taking input (it is disabled, so neither a click nor
// Enter nor a second shortcut starts the wait again), and once the wait has
// lasted `after` a white veil with the kit's dot loader covers it. finish()
// gives the target back as it was, and the focus with it when the focus was
// inside, and deletes the cover. Covers of one target may overlap; the target
// comes back with the last one. A cover that goes with its target (deleted by
// it) leaves it alone.
//
// Where a page's own rules keep a control working during its wait (a second
// press is a request of its own), the cover shows the same way and lets
// every input through (Input::kept).
class ZKBusyCover final : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultDelay{300};
    enum class Input { blocked, kept };

    explicit ZKBusyCover(QWidget *target, Input input = Input::blocked, std::chrono::milliseconds after = defaultDelay);

    // The wait is over: the target takes input again; the cover is deleted.
    void finish();

    // The cover now on a target, null when it waits for nothing.
    [[nodiscard]] static ZKBusyCover *of(const QWidget *target);
    [[nodiscard]] ZKLoader1 *loader() const { return _loader; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void follow();

    QPointer<QWidget> _target;
    ZKLoader1 *_loader = nullptr;
    QTimer _delay;
    Input _input;
    QPointer<QWidget> _focusBefore;
    QPointer<QWidget> _movedTo;
};

// A cover for as long as the scope lives: a coroutine holds one across its
// awaits, and the target is given back whichever way the wait ends (also when
// the target went first).
class ZKBusyScope final {
public:
    explicit ZKBusyScope(QWidget *target, ZKBusyCover::Input input = ZKBusyCover::Input::blocked,
                         std::chrono::milliseconds after = ZKBusyCover::defaultDelay);
    ~ZKBusyScope() { release(); }
    ZKBusyScope(const ZKBusyScope &) = delete;
    ZKBusyScope &operator=(const ZKBusyScope &) = delete;

    // Ends the cover before the scope does (the wait is over early).
    void release();

private:
    QPointer<ZKBusyCover> _cover;
};
