/*
 * Handles the call window's keyboard: which keys answer, decline or dial, and where the focus goes
 * when the window opens and closes. ringing() and established() turn the call's state into the two
 * conditions that the key handling, tooltips and controls depend on.
 */
#include "app/widgets/myPhone/callScreenWidget.h"

#include "app/zeph_kit_core/helper/focus_look.h"
#include "base/async.h"

#include <QApplication>
#include <QKeyEvent>

using platform::sip::CallState;

// An incoming call that answers itself does not count as ringing, so it gets neither the Accept
// button nor the answer keys.
bool CallScreenWidget::ringing() const
{
    return (_state == CallState::NONE || _state == CallState::PROGRESS) && direction() == QLatin1String("INCOMING") &&
           !_autoAnswer;
}

bool CallScreenWidget::established() const
{
    return _state == CallState::ACCEPTED || _state == CallState::CONFIRMED;
}

// A held Enter repeats its key press while the state may still be PROGRESS. The flag is set before
// handleAccept() starts, so the repeats do not start a second answer.
void CallScreenWidget::answerOnce()
{
    if (_answeredOnce || !ringing())
        return;
    _answeredOnce = true;
    detach(handleAccept(), QStringLiteral("accept"));
}

void CallScreenWidget::keyPressEvent(QKeyEvent *event)
{
    // Enter on the number pad carries KeypadModifier, so it has to count as plain too.
    const bool plain = event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
    const int key = event->key();
    if (plain && ringing() && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
        event->accept();
        answerOnce();
        return;
    }
    if (plain && ringing() && key == Qt::Key_Escape) {
        event->accept();
        handleHangup();
        return;
    }
    // Escape closes what was opened over the call; it never ends a call that
    // is under way or ringing out (the hang-up button and Ctrl+Shift+H do),
    // and it stays here rather than going back in the page behind the window.
    if (plain && key == Qt::Key_Escape) {
        event->accept();
        if (_keyPad)
            handleKeyPad();
        return;
    }
    const QString text = event->text();
    // Uses the text, not the key code, so "*" and "#" work wherever the layout has them. The size
    // check matters: contains() is true for an empty text, which keys like Shift produce.
    if (established() && _keyPad && text.size() == 1 && QStringLiteral("0123456789*#").contains(text)) {
        event->accept();
        handleDtmf(text);
        return;
    }
    QWidget::keyPressEvent(event);
}

void CallScreenWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A call the user placed takes the keys; one that rings in leaves them
    // with whatever the user is typing in (its answer is the user's choice).
    QWidget *focused = QApplication::focusWidget();
    if (focused == this || isAncestorOf(focused) || direction() == QLatin1String("INCOMING"))
        return;
    takeFocus();
}

void CallScreenWidget::takeFocus()
{
    // Returning early when the focus is already inside keeps _focusBefore from being overwritten
    // with one of the window's own widgets.
    QWidget *focused = QApplication::focusWidget();
    if (focused == this || isAncestorOf(focused))
        return;
    _focusBefore = focused;
    setFocus(Qt::OtherFocusReason);
}

// While maximised, Tab goes round inside the window; returning true tells Qt the move is done, so
// the page behind does not get it.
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
    // Does nothing if the user has since moved the focus elsewhere, or if the earlier widget is
    // gone or hidden.
    if (_focusBefore && _focusBefore->isVisible() && (focused == this || isAncestorOf(focused)))
        _focusBefore->setFocus(Qt::OtherFocusReason);
}

void CallScreenWidget::applyToolTips()
{
    if (_minMax)
        _minMax->setToolTip(_maximized ? tr("Minimize") : tr("Maximize"));
    if (_close)
        _close->setToolTip(ringing() ? declineToolTip() : hangupToolTip());
    // The icons have no text, so the tooltip also serves as the name for screen readers.
    for (QWidget *w : {_minMax, _close})
        if (w)
            w->setAccessibleName(w->toolTip());
}

QString CallScreenWidget::answerToolTip()
{
    return tr("Answer (%1)").arg(QStringLiteral("Ctrl+Shift+A"));
}

QString CallScreenWidget::declineToolTip()
{
    return tr("Decline (%1)").arg(QStringLiteral("Ctrl+Shift+D"));
}

QString CallScreenWidget::hangupToolTip()
{
    return tr("Hang up (%1)").arg(QStringLiteral("Ctrl+Shift+H"));
}

void CallScreenWidget::setOtherCalls(const QStringList &identities)
{
    QString text;
    if (identities.size() == 1)
        text = tr("Another call: %1").arg(identities.front());
    else if (identities.size() > 1)
        text = tr("%1 other calls: %2").arg(identities.size()).arg(identities.join(QStringLiteral(", ")));
    // Unchanged text needs no rebuild. Two identities A and B give "2 other calls: A, B".
    if (_otherCalls->text() == text)
        return;
    _otherCalls->setText(text);
    // buildNow() decides whether the strip shows, so new text alone would not make it appear or
    // go.
    rebuild();
}

QString CallScreenWidget::otherCallsText() const
{
    return _otherCalls->text();
}
