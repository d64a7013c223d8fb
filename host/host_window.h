#pragma once

#include <QPointer>
#include <QWidget>

class QCloseEvent;

// The program's one top-level window. It stays hidden until the app's view
// is attached and laid out; the view fills it and has the keyboard focus.
// Closing it always ends the program with exit code 0.
class HostWindow final : public QWidget {
    Q_OBJECT
public:
    HostWindow();
    // Releases the view first.
    ~HostWindow() override;

    // Title, then origin and size in logical pixels on the screen nearest to
    // the origin (Qt applies that screen's scale); the window stays hidden.
    void createWindow(const QString &title, QPoint origin, QSize size);

    // Makes the view the window's content, lays it out and gives it the focus.
    void attachChildView(QWidget *view);

    // Deletes the view while the window and the application still stand.
    void releaseView();

    [[nodiscard]] QWidget *view() const { return _view; }

    // A close request: says so on stderr, takes the window down and ends the
    // event loop with 0, whatever the app or a platform layer thinks of it.
    void endByClose();

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QPointer<QWidget> _view;
    bool _closing = false;
};
