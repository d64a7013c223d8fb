#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>

class QLabel;
class QWidget;

// The app's one snack bar: a plain-text message along the bottom of a
// window, shown for 4 s. A new message replaces the one on screen. Callers
// pass only texts fit to be seen: never a password, session id or token.
class SnackBar final : public QObject {
    Q_OBJECT
public:
    static SnackBar &instance();

    // Shows text on the window that holds context (the active window when
    // context is null or not in a window yet).
    static void show(const QWidget *context, const QString &text);
    // Closes the message on screen; false when none was shown.
    static bool dismiss();
    // The message on screen, empty when none.
    [[nodiscard]] static QString currentText();

    // How long a message stays; tests shorten it.
    static std::chrono::milliseconds &duration;

Q_SIGNALS:
    // Every message, as it is shown.
    void shown(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    SnackBar();
    void place();

    QPointer<QLabel> _bar;
    QPointer<QWidget> _window;
    QString _current;
    bool _showing = false;
    QTimer _timer;
};
