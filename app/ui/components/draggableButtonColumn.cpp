#include "app/ui/components/draggableButtonColumn.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace {
constexpr int kCornerMargin = 16;
} // namespace

DraggableButtonColumn::DraggableButtonColumn(QWidget *page, int spacing, int bottomClearance)
    : QWidget(page), _page(page), _layout(new QVBoxLayout(this)), _bottomClearance(bottomClearance)
{
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(spacing);
    page->installEventFilter(this);
}

void DraggableButtonColumn::setButtons(const QList<QWidget *> &buttons)
{
    for (QWidget *old : std::as_const(_buttons)) {
        old->removeEventFilter(this);
        old->hide();
        old->deleteLater();
    }
    _buttons = buttons;
    for (QWidget *button : buttons) {
        button->setParent(this);
        button->installEventFilter(this);
        _layout->addWidget(button, 0, Qt::AlignHCenter);
        button->show();
    }
    adjustSize();
    if (_moved)
        moveWithin(pos());
    else
        placeAtCorner();
    raise();
}

void DraggableButtonColumn::placeAtCorner()
{
    if (!_page || _page->width() <= 0)
        return;
    moveWithin(QPoint(_page->width() - width() - kCornerMargin, _page->height() - height() - _bottomClearance));
}

void DraggableButtonColumn::moveWithin(QPoint point)
{
    if (!_page)
        return;
    const int maxX = std::max(0, _page->width() - width());
    const int maxY = std::max(0, _page->height() - height() - _bottomClearance);
    move(std::clamp(point.x(), 0, maxX), std::clamp(point.y(), 0, maxY));
}

bool DraggableButtonColumn::press(QPoint global)
{
    _pressed = true;
    _dragging = false;
    _pressGlobal = global;
    _pressPos = pos();
    return false;
}

bool DraggableButtonColumn::drag(QPoint global)
{
    if (!_pressed)
        return false;
    if (!_dragging && (global - _pressGlobal).manhattanLength() < QApplication::startDragDistance())
        return false;
    if (!_dragging) {
        _dragging = true;
        _moved = true;
        for (QWidget *button : std::as_const(_buttons)) {
            if (auto *b = qobject_cast<QAbstractButton *>(button))
                b->setDown(false);
        }
    }
    moveWithin(_pressPos + (global - _pressGlobal));
    return true;
}

bool DraggableButtonColumn::release()
{
    const bool wasDragging = _dragging;
    _pressed = false;
    _dragging = false;
    return wasDragging;
}

bool DraggableButtonColumn::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _page) {
        if (event->type() == QEvent::Resize) {
            // Until the user moves it, the column keeps to the corner.
            if (_moved)
                moveWithin(pos());
            else
                placeAtCorner();
        }
        return false;
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() == Qt::LeftButton)
            press(e->globalPosition().toPoint());
        return false;
    }
    case QEvent::MouseMove:
        return drag(static_cast<QMouseEvent *>(event)->globalPosition().toPoint());
    case QEvent::MouseButtonRelease:
        // A drag that began on a button is no click: swallow its release.
        return release();
    default:
        return false;
    }
}

void DraggableButtonColumn::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        press(event->globalPosition().toPoint());
}

void DraggableButtonColumn::mouseMoveEvent(QMouseEvent *event)
{
    drag(event->globalPosition().toPoint());
}

void DraggableButtonColumn::mouseReleaseEvent(QMouseEvent *)
{
    release();
}
