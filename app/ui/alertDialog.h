#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QPushButton;

// The app's one modal dialog: a veil over the whole window and a card with a
// title, a content view and a row of text buttons. A tap on a button runs its
// action, which closes the dialog when it should; a tap on the veil closes it
// when the dialog allows that. Texts are shown as plain text.
//
// From the keyboard: the dialog keeps the focus while it is open (Tab goes
// round its own controls) and gives it back to where it was when it closes;
// Enter runs the default action (the one marked so, or the only one);
// Escape closes it as a tap on the veil does.
class AlertDialog final : public QWidget {
    Q_OBJECT
public:
    struct Action {
        QString label;
        std::function<void(AlertDialog *)> onTap;
        bool isDefault = false;
    };

    // Opens over the window that holds context (the active window when
    // context is none or not shown). The dialog deletes itself when closed.
    static AlertDialog *open(const QWidget *context, const QString &title, QWidget *content,
                             std::vector<Action> actions, bool barrierDismissible = true);
    static AlertDialog *open(const QWidget *context, const QString &title, const QString &text,
                             std::vector<Action> actions, bool barrierDismissible = true);

    // The dialogs open now, oldest first.
    [[nodiscard]] static QList<AlertDialog *> openDialogs();

    [[nodiscard]] QString title() const { return _title; }
    [[nodiscard]] QWidget *content() const { return _content; }
    [[nodiscard]] QList<QPushButton *> buttons() const { return _buttons; }
    [[nodiscard]] QPushButton *button(const QString &label) const;
    [[nodiscard]] bool isClosed() const { return _closed; }
    // The button Enter presses, or null.
    [[nodiscard]] QPushButton *defaultButton() const;

    // Takes the dialog off the screen; it goes on a later turn.
    void dismiss();

Q_SIGNALS:
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    AlertDialog(QWidget *window, const QString &title, QWidget *content, std::vector<Action> actions,
                bool barrierDismissible);
    void place();

    QString _title;
    QWidget *_card = nullptr;
    QWidget *_content = nullptr;
    QList<QPushButton *> _buttons;
    std::vector<Action> _actions;
    QPointer<QWidget> _focusBefore;
    bool _barrierDismissible;
    bool _closed = false;
};
