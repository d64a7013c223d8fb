#include "app/widgets/myPhone/callScreenWidget.h"

#include "app/zeph_kit_core/helper/focus_look.h"
#include "base/async.h"

#include <QApplication>
#include <QKeyEvent>

using platform::sip::CallState;

bool CallScreenWidget::ringing() const
{
    return (_state == CallState::NONE || _state == CallState::PROGRESS) && direction() == QLatin1String("INCOMING") &&
           !_autoAnswer;
}

void CallScreenWidget::keyPressEvent(QKeyEvent *event)
{
    const bool plain = event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
    const int key = event->key();
    if (plain && ringing() && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        event->accept();
        // One answer, however often the key is pressed or the bus asks.
        if (!_answeredOnce) {
            _answeredOnce = true;
            detach(handleAccept(), QStringLiteral("accept"));
        }
        return;
    }
    if (plain && ringing() && key == Qt::Key_Escape) {
        event->accept();
        handleHangup();
        return;
    }
    const QString text = event->text();
    const bool established = _state == CallState::ACCEPTED || _state == CallState::CONFIRMED;
    // Escape is the hang-up key of a call under way (as it declines one that
    // rings); an open key pad closes first, as a sheet would.
    const bool outgoingRings = _state == CallState::PROGRESS && direction() != QLatin1String("INCOMING");
    if (plain && key == Qt::Key_Escape && (established || outgoingRings)) {
        event->accept();
        if (_keyPad)
            handleKeyPad();
        else
            handleHangup();
        return;
    }
    if (established && _keyPad && text.size() == 1 && QStringLiteral("0123456789*#").contains(text)) {
        event->accept();
        handleDtmf(text);
        return;
    }
    QWidget::keyPressEvent(event);
}

void CallScreenWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The window on top takes the keys, from the dial pad's field too.
    QWidget *focused = QApplication::focusWidget();
    if (focused == this || isAncestorOf(focused))
        return;
    _focusBefore = focused;
    setFocus(Qt::OtherFocusReason);
}

bool CallScreenWidget::focusNextPrevChild(bool next)
{
    if (!_maximized)
        return QWidget::focusNextPrevChild(next);
    ZKFocus::cycleWithin(this, next);
    return true;
}

void CallScreenWidget::giveFocusBack()
{
    QWidget *focused = QApplication::focusWidget();
    if (_focusBefore && _focusBefore->isVisible() && (focused == this || isAncestorOf(focused)))
        _focusBefore->setFocus(Qt::OtherFocusReason);
}

void CallScreenWidget::applyToolTips()
{
    if (_minMax)
        _minMax->setToolTip(_maximized ? tr("Minimize") : tr("Maximize"));
    if (_close)
        _close->setToolTip(tr("Hang up"));
}
