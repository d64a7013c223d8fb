/*
 * Turns the key table into rows of button options and sends pressed keys in the call. The buttons
 * and the keyboard both end in handleDtmf().
 */
#include "app/widgets/myPhone/callScreenWidget.h"

#include "app/widgets/myPhone/dialKeys.h"
#include "base/console.h"

// The keypad of an established call: its keys send DTMF in the call.

QList<QList<ActionButton::Options>> CallScreenWidget::keypadRows()
{
    QList<QList<ActionButton::Options>> rows;
    for (const auto &row : kDialKeys) {
        QList<ActionButton::Options> pad;
        for (const DialKey &key : row) {
            // Copied into the handler, which outlives this loop.
            const QString k = QString::fromLatin1(key.title);
            pad << ActionButton::Options{.title = k,
                                         .subTitle = QString::fromLatin1(key.letters),
                                         .number = true,
                                         .onPressed = [this, k] { handleDtmf(k); }};
        }
        rows << pad;
    }
    return rows;
}

void CallScreenWidget::handleDtmf(const QString &key)
{
    // Without a call the key is dropped silently; a failed send is only printed.
    if (!_call)
        return;
    if (const auto sent = _call->trySendDTMF(key); !sent.ok())
        print(QStringLiteral("dtmf: ") + sent.error);
}

// Toggles, so the keypad button, "back" and Escape can share it.
void CallScreenWidget::handleKeyPad()
{
    _keyPad = !_keyPad;
    rebuild();
}
