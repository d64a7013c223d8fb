#pragma once

#include <QMap>
#include <QString>
#include <QWidget>

#include <vector>

class ActionButton;
class BackNavigationBar;
class QBoxLayout;
class QLineEdit;
class QScrollArea;
class TitleNavigationBar;

// The dial pad: the user types a number, on the keyboard or on the key
// grid, and calls it. The page places no call itself: its call button posts
// a "dial" message on the home stream with the number as it stands, and
// the shell and the directory turn it into a call. The number stays in the
// field after a call. While the pad is shown the keyboard dials: digits, "*"
// and "#" are typed in, Backspace takes the last one back and Enter calls.
class KeypadWidget final : public QWidget {
    Q_OBJECT
public:
    explicit KeypadWidget(QWidget *parent = nullptr);

    [[nodiscard]] QLineEdit *numberField() const { return _textToController; }
    // The key of a grid button ("0" … "9", "*", "#").
    [[nodiscard]] ActionButton *keyButton(const QString &key) const { return _keys.value(key); }
    [[nodiscard]] ActionButton *callButton() const { return _call; }
    [[nodiscard]] ActionButton *deleteButton() const { return _delete; }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    static void _handleBack();
    void _handleKey(const QString &key);
    void _handleBackSpace();
    void _handleClear();
    void _handleDone();
    // The rows' padding above and below shrinks (from 12 down to none), then
    // the keys shrink, so that the number and the whole pad fit the page's
    // height.
    void fitToHeight();

    QLineEdit *_textToController = nullptr;
    QMap<QString, ActionButton *> _keys;
    ActionButton *_call = nullptr;
    ActionButton *_delete = nullptr;
    TitleNavigationBar *_title = nullptr;
    BackNavigationBar *_pushedTitle = nullptr;
    QScrollArea *_scroll = nullptr;
    QWidget *_content = nullptr;
    std::vector<QBoxLayout *> _rows;
    int _rowPadding = 12;
    int _keyShrink = 0;
    int _fullHeight = 0;
};
