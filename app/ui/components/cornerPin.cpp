#include "app/ui/components/cornerPin.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace {

class CornerPin final : public QObject {
public:
    CornerPin(QWidget *child, int right, int bottom) : QObject(child), _child(child), _right(right), _bottom(bottom)
    {
        child->parentWidget()->installEventFilter(this);
        child->installEventFilter(this);
        place();
    }

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show)
            place();
        return false;
    }

private:
    void place()
    {
        if (!_child || !_child->parentWidget())
            return;
        _child->adjustSize();
        const QWidget *parent = _child->parentWidget();
        _child->move(parent->width() - _child->width() - _right, parent->height() - _child->height() - _bottom);
        _child->raise();
    }

    QPointer<QWidget> _child;
    int _right;
    int _bottom;
};

} // namespace

void pinToCorner(QWidget *child, int right, int bottom)
{
    if (child && child->parentWidget())
        new CornerPin(child, right, bottom);
}
