#include "app/floatingCallWindows.h"

#include "app/globals/bus.h"
#include "app/globals/bus_actions.h"
#include "app/globals/bus_message.h"
#include "app/globals/calls.h"
#include "app/globals/joins.h"
#include "app/models/sip/attendedTransferModel.h"
#include "app/models/sip/callModel.h"
#include "app/models/sip/sipModel.h"
#include "app/widgets/myPhone/callScreenWidget.h"
#include "base/async.h"
#include "base/console.h"
#include "base/ordered_map.h"

#include <QApplication>
#include <QKeySequence>
#include <QMouseEvent>
#include <QShortcut>
#include <QWidget>

namespace {

QString keysOf(const OrderedMap<QString, FloatingCallWindows::CallScreen> &map)
{
    QStringList keys;
    for (const auto &[key, value] : map)
        keys << key;
    return QStringLiteral("[") + keys.join(QStringLiteral(", ")) + QStringLiteral("]");
}

// Drags a minimised window: the filter sits on the call screen and passes
// every press on to it.
class DragFilter final : public QObject {
public:
    DragFilter(FloatingCallWindows *windows, QString uuid, QObject *parent)
        : QObject(parent), _windows(windows), _uuid(std::move(uuid))
    {
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress) {
            _last = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
            _dragging = true;
        } else if (event->type() == QEvent::MouseMove && _dragging) {
            const QPoint now = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
            _windows->drag(_uuid, now - _last);
            _last = now;
        } else if (event->type() == QEvent::MouseButtonRelease) {
            _dragging = false;
        }
        return false;
    }

private:
    FloatingCallWindows *_windows;
    QString _uuid;
    QPoint _last;
    bool _dragging = false;
};

} // namespace

FloatingCallWindows::FloatingCallWindows(QWidget *shell) : _shell(shell)
{
    if (!shell)
        return;
    const std::pair<const char *, void (FloatingCallWindows::*)()> keys[] = {
        {"Ctrl+Shift+A", &FloatingCallWindows::answerRinging},
        {"Ctrl+Shift+D", &FloatingCallWindows::declineRinging},
        {"Ctrl+Shift+H", &FloatingCallWindows::hangUpCurrent},
    };
    for (const auto &[sequence, act] : keys) {
        // The shortcuts go with the shell; this object never outlives it.
        auto *shortcut = new QShortcut(QKeySequence(QString::fromLatin1(sequence)), shell);
        shortcut->setContext(Qt::ApplicationShortcut);
        QObject::connect(shortcut, &QShortcut::activated, shortcut, [this, act] { (this->*act)(); });
        _shortcuts.push_back(shortcut);
    }
}

FloatingCallWindows::~FloatingCallWindows()
{
    for (const QPointer<QShortcut> &shortcut : _shortcuts)
        delete shortcut;
    for (auto &[uuid, screen] : _callScreens)
        delete screen.content;
}

int FloatingCallWindows::shellWidth() const
{
    return _shell ? _shell->width() : 0;
}

bool FloatingCallWindows::showAgain(const QString &uuid, const platform::sip::CallPtr &call)
{
    CallScreen *screen = _callScreens.find(uuid);
    if (!screen || !screen->content || screen->content->call() != call)
        return false;
    // The same call announced again (every progress of an incoming call is):
    // a new window would drop this one, and a dropped window hangs its call up.
    screen->visible = true;
    screen->offset = QPoint(0, 0);
    layOut();
    return true;
}

void FloatingCallWindows::put(const QString &uuid, CallScreenWidget *content)
{
    if (auto *old = _callScreens.find(uuid)) {
        if (old->content)
            old->content->deleteLater();
    }
    content->installEventFilter(new DragFilter(this, uuid, content));
    _callScreens.insert(uuid, CallScreen{content, true, QPoint(0, 0)});
    layOut();
}

void FloatingCallWindows::openOutgoing(const QString &uuid, const QString &sipServer, const QString &sipAuthUser,
                                       const QString &callId)
{
    const auto *recordPtr = Globals::outgoingCalls.find(uuid);
    if (!recordPtr || !*recordPtr)
        return;
    const std::shared_ptr<CallModel> record = *recordPtr;
    const std::shared_ptr<SipModel> account = SipModel::findOne(sipAuthUser, sipServer);
    if (!account)
        return;
    const auto *call = account->calls.find(callId);
    if (!call || !*call)
        return;
    const QString identity = (*call)->remoteIdentity();
    if (!identity.isEmpty()) {
        if (const auto *entry = Globals::attendedTransfers.find(identity)) {
            record->attendedtransfercalluuid = entry->uuid;
            record->attendedTransferCall = entry->call;
        }
    }
    if (!showAgain(uuid, *call))
        put(uuid, new CallScreenWidget(*call, uuid, true, account, _shell));
}

void FloatingCallWindows::openIncoming(const QString &uuid)
{
    const auto *recordPtr = Globals::sip_incoming_calls.find(uuid);
    if (!recordPtr || !*recordPtr)
        return;
    const std::shared_ptr<CallModel> record = *recordPtr;
    const std::shared_ptr<SipModel> account = SipModel::findOne(record->to, record->toHostname);
    if (!account || !record->call)
        return;
    Globals::playRingToneIfNeeded();
    if (!showAgain(record->uuid, record->call))
        put(record->uuid, new CallScreenWidget(record->call, record->uuid, false, account, _shell));
}

void FloatingCallWindows::minimize(const QString &uuid)
{
    CallScreen *screen = _callScreens.find(uuid);
    if (!screen)
        return;
    screen->visible = false;
    const int w = shellWidth();
    bool first = true;
    QPoint previous;
    for (auto &[key, s] : _callScreens) {
        if (first) {
            s.offset = QPoint(w - kSquare, 0);
            first = false;
        } else if (previous.x() - kSquare < 0) {
            s.offset = QPoint(w - kSquare, previous.y() + kSquare);
        } else {
            s.offset = QPoint(previous.x() - kSquare, previous.y());
        }
        previous = s.offset;
    }
    layOut();
}

void FloatingCallWindows::maximize(const QString &uuid)
{
    CallScreen *screen = _callScreens.find(uuid);
    if (!screen)
        return;
    screen->visible = true;
    screen->offset = QPoint(0, 0);
    layOut();
}

void FloatingCallWindows::remove(const QString &uuid)
{
    print(QStringLiteral("UUID to remove: ") + uuid);
    print(QStringLiteral("Existing keys: ") + keysOf(_callScreens));
    bool referred = false;
    if (CallScreen *screen = _callScreens.find(uuid)) {
        if (screen->content) {
            referred = screen->content->referredHeldCall() != nullptr;
            screen->content->deleteLater();
        }
        _callScreens.erase(uuid);
    }
    if (const QString *held = _heldBehind.find(uuid)) {
        const QString heldUuid = *held;
        _heldBehind.erase(QString(uuid));
        if (!referred)
            restoreHeld(heldUuid);
    }
    print(QStringLiteral("After removal: ") + keysOf(_callScreens));
    Globals::app().mainStreamController.post(busMessage(BusAction::reload_cdr));
    layOut();
}

QCoro::Task<void> FloatingCallWindows::startAttendedTransfer(QString uuid, QString target)
{
    if (uuid.isEmpty() || target.isEmpty())
        co_return;
    CallScreen *screen = _callScreens.find(uuid);
    if (!screen)
        co_return;
    screen->visible = false; // its offset stays as it was
    if (screen->content)
        screen->content->setMaximized(false);
    layOut();
    QPointer<QWidget> shell = _shell;
    const std::shared_ptr<CallModel> consult = co_await Globals::doDialTransfer(target, uuid);
    if (!shell)
        co_return;
    if (!consult) {
        // No consult call: the held call stays in its minimised window.
        print(QStringLiteral("target is null!!!"));
        co_return;
    }
    if (consult->call && consult->call->isEnded() && !_callScreens.contains(consult->uuid))
        restoreHeld(uuid);
    else
        _heldBehind.insert(consult->uuid, uuid);
    Globals::app().callStreamController.post(
        busMessage(BusAction::update_attended_transfer, {{BusKey::uuid, uuid}, {BusKey::target_uuid, consult->uuid}}));
}

void FloatingCallWindows::restoreHeld(const QString &heldUuid)
{
    CallScreen *screen = _callScreens.find(heldUuid);
    if (!screen || !screen->content || !screen->content->call() || screen->content->call()->isEnded())
        return;
    screen->content->setMaximized(true);
    maximize(heldUuid);
}

void FloatingCallWindows::redial()
{
    const std::shared_ptr<SipModel> account = Globals::sipSelected;
    if (!account || !account->lastExten || account->lastExten->redialCount != 0)
        return;
    account->lastExten->redialCount = 1;
    detach(account->startDialout(*account->lastExten, true, QString(), true), QStringLiteral("redial"));
}

CallScreenWidget *FloatingCallWindows::lastRinging() const
{
    CallScreenWidget *found = nullptr;
    for (const auto &[uuid, screen] : _callScreens)
        if (screen.content && screen.content->ringing())
            found = screen.content;
    return found;
}

void FloatingCallWindows::answerRinging()
{
    if (CallScreenWidget *w = lastRinging())
        w->answerOnce();
}

void FloatingCallWindows::declineRinging()
{
    if (CallScreenWidget *w = lastRinging())
        w->handleHangup();
}

void FloatingCallWindows::hangUpCurrent()
{
    // The window with the keys, else the full one on top, else the last one
    // that is not ringing (a ringing call is declined, not hung up).
    CallScreenWidget *withFocus = nullptr;
    CallScreenWidget *full = nullptr;
    CallScreenWidget *last = nullptr;
    QWidget *focused = QApplication::focusWidget();
    for (const auto &[uuid, screen] : _callScreens) {
        CallScreenWidget *w = screen.content;
        if (!w || w->ringing() || !w->call() || w->call()->isEnded())
            continue;
        if (focused && (w == focused || w->isAncestorOf(focused)))
            withFocus = w;
        if (screen.visible)
            full = w;
        last = w;
    }
    if (CallScreenWidget *w = withFocus ? withFocus : full ? full : last)
        w->handleHangup();
}

void FloatingCallWindows::drag(const QString &uuid, QPoint delta)
{
    CallScreen *screen = _callScreens.find(uuid);
    if (!screen || screen->visible)
        return;
    screen->offset += delta;
    layOut();
}

void FloatingCallWindows::layOut()
{
    if (!_shell)
        return;
    for (auto &[uuid, screen] : _callScreens) {
        if (!screen.content)
            continue;
        QStringList others;
        for (const auto &[otherUuid, other] : _callScreens)
            if (otherUuid != uuid && other.content && other.content->call() && !other.content->call()->isEnded())
                others << other.content->remote_identity();
        screen.content->setOtherCalls(others);
        if (screen.visible)
            screen.content->setGeometry(0, 0, _shell->width(), _shell->height());
        else
            screen.content->setGeometry(screen.offset.x(), screen.offset.y(), kSquare, kSquare);
        screen.content->show();
        screen.content->raise();
    }
}
