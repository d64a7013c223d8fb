#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QPushButton;

// The app's one modal dialog: a veil over the whole window and a card with a
// title, a content view and a row of text buttons. A tap on a button runs its
// action, which closes the dialog when it should; a tap on the veil closes it
// when the dialog allows that. Texts are shown as plain text.
class AlertDialog final : public QWidget {
    Q_OBJECT
public:
    struct Action {
        QString label;
        std::function<void(AlertDialog *)> onTap;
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

    // Takes the dialog off the screen; it goes on a later turn.
    void dismiss();

Q_SIGNALS:
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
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
    bool _barrierDismissible;
    bool _closed = false;
};
