#include "app/zeph_kit_core/extensions/widget_extension/gesture_extension.h"

#include "app/zeph_kit_core/helper/focus_look.h"
#include "app/zeph_kit_core/theme/kit_theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

ZKTapTarget::ZKTapTarget(QWidget *child, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), _child(child), _onTap(std::move(onTap))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (_child)
        layout->addWidget(_child);
    setCursor(Qt::PointingHandCursor);
    // Reached by Tab; a tap leaves the focus where it was (the field being typed in).
    setFocusPolicy(Qt::TabFocus);
    ZKFocusLook::install();
}

void ZKTapTarget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    _pressed = true;
    if (_feedback)
        update();
    event->accept();
}

void ZKTapTarget::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !_pressed) {
        event->ignore();
        return;
    }
    _pressed = false;
    if (_feedback)
        update();
    event->accept();
    if (!rect().contains(event->position().toPoint()))
        return;
    tap();
}

void ZKTapTarget::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (event->modifiers() != Qt::NoModifier && event->modifiers() != Qt::KeypadModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
        event->accept();
        tap();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ZKTapTarget::tap()
{
    // The handler may close the page that holds this target.
    const QPointer<ZKTapTarget> self(this);
    if (_onTap)
        _onTap();
    if (self)
        Q_EMIT tapped();
}

void ZKTapTarget::paintEvent(QPaintEvent *)
{
    if (!_feedback || !_pressed)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), ZKPalette::pressedVeil);
}

namespace GestureExtension {

ZKTapTarget *tapGesture(QWidget *view, std::function<void()> onTap)
{
    return new ZKTapTarget(view, std::move(onTap));
}

} // namespace GestureExtension
