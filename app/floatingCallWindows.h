#pragma once

#include "app/callWindows.h"
#include "base/ordered_map.h"
#include "platform/sip/user_agent.h"

#include <QPoint>
#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

class CallScreenWidget;
class QShortcut;
class QWidget;

// The shell's floating call windows: one per call, over the main screen,
// full-window or minimised to a draggable 200 x 200 square.
class FloatingCallWindows final : public CallWindows {
public:
    struct CallScreen {
        QPointer<CallScreenWidget> content;
        bool visible = true; // full window; false: minimised
        QPoint offset;       // top-left of the minimised window
    };

    static constexpr int kSquare = 200;

    explicit FloatingCallWindows(QWidget *shell);
    ~FloatingCallWindows() override;

    void openOutgoing(const QString &uuid, const QString &sipServer, const QString &sipAuthUser,
                      const QString &callId) override;
    void openIncoming(const QString &uuid) override;
    void minimize(const QString &uuid) override;
    void maximize(const QString &uuid) override;
    void remove(const QString &uuid) override;
    [[nodiscard]] QCoro::Task<void> startAttendedTransfer(QString uuid, QString target) override;
    void redial() override;
    void layOut() override;

    [[nodiscard]] const OrderedMap<QString, CallScreen> &callScreens() const { return _callScreens; }
    // Moves a minimised window by a drag's delta.
    void drag(const QString &uuid, QPoint delta);

    // The shell's keys for calls, wherever the focus is: Ctrl+Shift+A answers
    // and Ctrl+Shift+D declines the call that rings, Ctrl+Shift+H hangs up
    // the call the user is in.
    void answerRinging();
    void declineRinging();
    void hangUpCurrent();

private:
    // True when the window of uuid already shows call: it is shown full again.
    bool showAgain(const QString &uuid, const platform::sip::CallPtr &call);
    void put(const QString &uuid, CallScreenWidget *content);
    [[nodiscard]] int shellWidth() const;
    [[nodiscard]] CallScreenWidget *lastRinging() const;
    // The held call's window of a managed transfer comes back full size, with
    // its controls (resume, hang up), once its consult call is gone without
    // having referred it.
    void restoreHeld(const QString &heldUuid);

    QPointer<QWidget> _shell;
    OrderedMap<QString, CallScreen> _callScreens;
    // A managed transfer's consult call window (uuid) to the held call's.
    OrderedMap<QString, QString> _heldBehind;
    std::vector<QPointer<QShortcut>> _shortcuts;
};
