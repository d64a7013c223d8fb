#pragma once

#include <QList>
#include <QPoint>
#include <QPointer>
#include <QWidget>

class QVBoxLayout;

// A column of floating buttons over a page that the user can drag anywhere
// on it. It keeps to the page's lower right corner until the user moves it,
// and stays inside the page,
// at least bottomClearance above its bottom edge. A press that moves farther
// than the drag distance drags the column and is no click for the button it
// began on.
class DraggableButtonColumn final : public QWidget {
    Q_OBJECT
public:
    DraggableButtonColumn(QWidget *page, int spacing, int bottomClearance);

    // Replaces the buttons (the column owns them).
    void setButtons(const QList<QWidget *> &buttons);
    [[nodiscard]] QList<QWidget *> buttons() const { return _buttons; }

    // Moves the column so that its top left lies at point, kept inside the page.
    void moveWithin(QPoint point);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void placeAtCorner();
    bool press(QPoint global);
    bool drag(QPoint global);
    bool release();

    QPointer<QWidget> _page;
    QVBoxLayout *_layout;
    QList<QWidget *> _buttons;
    int _bottomClearance;
    bool _moved = false;
    bool _pressed = false;
    bool _dragging = false;
    QPoint _pressGlobal;
    QPoint _pressPos;
};
