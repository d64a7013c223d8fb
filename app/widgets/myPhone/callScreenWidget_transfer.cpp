#include "app/widgets/myPhone/callScreenWidget.h"

#include "app/globals/bus_actions.h"
#include "app/globals/bus_message.h"
#include "app/globals/calls.h"
#include "app/models/sip/attendedTransferModel.h"
#include "app/models/sip/callModel.h"
#include "app/models/sip/sipModel.h"
#include "base/console.h"
#include "platform/sip/uri.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

// The transfers: blind ("Txfer Now") by REFER, managed by holding this call
// while the shell dials the target, then referring the held call to it.

using platform::sip::CallPtr;

bool CallScreenWidget::referTo(const CallPtr &call, const QString &target)
{
    if (!call || !_sip)
        return false;
    // The target goes in as a user part with everything but the unreserved
    // characters escaped: the grammar lets ";" and "?" stand there raw, but a
    // peer that reads addresses loosely would take them for a parameter or a
    // header of the REFER's target.
    const QString user = QString::fromLatin1(QUrl::toPercentEncoding(target));
    const auto uri = platform::sip::Uri::parse(QStringLiteral("sip:") + user + QLatin1Char('@') + _sip->sip_server);
    if (!uri) {
        print(QStringLiteral("refer: no SIP address for ") + target);
        return false;
    }
    const auto referred = call->tryRefer(uri->toString());
    if (!referred.ok())
        print(QStringLiteral("refer: ") + referred.error);
    return referred.ok();
}

void CallScreenWidget::showAttendedTransferDialog()
{
    if (_dialog)
        return;
    // The control the user opened the dialog from gets the keys back when it
    // closes (the window would otherwise keep them itself).
    QString focusedTitle;
    if (QWidget *focused = QApplication::focusWidget())
        for (const auto &[title, b] : std::as_const(_buttons))
            if (b && (b == focused || b->isAncestorOf(focused)))
                focusedTitle = title;
    auto *dialog = new QDialog(this);
    _dialog = dialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(true);
    dialog->setWindowTitle(tr("Enter extension#"));
    auto *column = new QVBoxLayout(dialog);
    auto *title = new QLabel(tr("Enter extension#"), dialog);
    column->addWidget(title);
    auto *field = new QLineEdit(dialog);
    field->setObjectName(QStringLiteral("target"));
    field->setAlignment(Qt::AlignCenter);
    connect(field, &QLineEdit::textChanged, this, [this](const QString &text) {
        _transferTarget = text;
        rebuild();
    });
    column->addWidget(field);
    auto *row = new QHBoxLayout;
    auto *now = new QPushButton(tr("Txfer Now"), dialog);
    auto *managed = new QPushButton(tr("Managed Txfer"), dialog);
    auto *cancel = new QPushButton(tr("Cancel"), dialog);
    for (QPushButton *b : {now, managed, cancel}) {
        b->setAutoDefault(false);
        row->addWidget(b);
    }
    // Enter in the field transfers at once, as the first button does.
    now->setDefault(true);
    column->addLayout(row);
    connect(now, &QPushButton::clicked, this, [this, dialog] {
        if (_transferTarget.isEmpty())
            return;
        dialog->close();
        blindTransfer(_transferTarget);
    });
    connect(managed, &QPushButton::clicked, this, [this, dialog] {
        if (_transferTarget.isEmpty())
            return;
        dialog->close();
        startAttendedTransfer(_transferTarget);
    });
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::close);
    connect(dialog, &QObject::destroyed, this, [this, focusedTitle] {
        // After the window is active again: its activation would move the keys once more.
        QTimer::singleShot(0, this, [this, focusedTitle] {
            // The window is active again (the shell's shortcuts need it), with
            // the keys on the button used, else on the window itself.
            if (!isVisible())
                return;
            if (!window()->isActiveWindow())
                window()->activateWindow();
            auto *b = qobject_cast<ActionButton *>(button(focusedTitle));
            if (b && b->isVisible())
                b->circle()->setFocus(Qt::OtherFocusReason);
            else
                setFocus(Qt::OtherFocusReason);
        });
    });
    dialog->show();
}

void CallScreenWidget::blindTransfer(const QString &target)
{
    referTo(_call, target);
}

void CallScreenWidget::startAttendedTransfer(const QString &target)
{
    // A call that cannot be held is transferred all the same.
    if (_call)
        _call->tryHold();
    Globals::attendedTransfers.insert(target, AttendedTransferModel{_call, _uuid});
    postHome(busMessage(BusAction::start_attended_transfer, {{BusKey::uuid, _uuid}, {BusKey::transfer_to, target}}));
}

QCoro::Task<void> CallScreenWidget::completeAttendedTransfer()
{
    const auto record = outgoing();
    if (!record || !record->attendedTransferCall)
        co_return;
    _heldCall = record->attendedTransferCall;
    const QString identity = _call ? _call->remoteIdentity() : QString();
    if (!referTo(_heldCall, identity))
        co_return; // the consult call stays up and the entry stays
    if (!_call->tryHangup().ok())
        print(QStringLiteral("never reached"));
    Globals::attendedTransfers.erase(identity);
}

void CallScreenWidget::onCallStream(const QString &message)
{
    print(QStringLiteral("+++++++++++++++++++ 551: callscreen _attachStreamListener2(data = ") + message +
          QStringLiteral(")"));
    const BusMessage m = BusMessage::parse(message);
    if (m.action() != BusAction::complete_attended_transfer)
        return;
    const QString uuid = m.value(BusKey::uuid);
    const QString target = m.value(BusKey::target_uuid);
    if (uuid.isEmpty() || uuid != _uuid || target.isEmpty())
        return;
    const auto *record = Globals::outgoingCalls.find(target);
    if (!record || !*record || !(*record)->call)
        return;
    _consultCall = (*record)->call;
    if (referTo(_call, _consultCall->remoteIdentity()))
        if (const auto ended = _consultCall->tryHangup(); !ended.ok())
            print(QStringLiteral("never reached ") + ended.error);
}
