#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

class QWidget;

// The floating call windows of the home shell: one per call, laid over the
// shell's main screen, full-window or minimised. The shell owns one of these
// and hands it every call-window action of the home stream, in the order the
// actions arrive, with the message's values (each "" when absent); it keeps
// nothing about calls itself.
class CallWindows {
public:
    virtual ~CallWindows() = default;

    // "outgoing", on the turn after the message, once the shell has checked
    // that server, user and call id are each longer than one character.
    virtual void openOutgoing(const QString &uuid, const QString &sipServer, const QString &sipAuthUser,
                              const QString &callId) = 0;
    // "callscreen_nocallkeep", after the shell asked for the program's window
    // to be shown and focused.
    virtual void openIncoming(const QString &uuid) = 0;
    // "callscreen_minimize", "callscreen_maximize".
    virtual void minimize(const QString &uuid) = 0;
    virtual void maximize(const QString &uuid) = 0;
    // "callscreen_hangup"; uuid may be empty.
    virtual void remove(const QString &uuid) = 0;
    // "start_attended_transfer": the uuid of the call on hold and the target
    // as typed. The shell awaits it; later messages may run in between.
    [[nodiscard]] virtual QCoro::Task<void> startAttendedTransfer(QString uuid, QString target) = 0;
    // "redial".
    virtual void redial() = 0;
    // Called at the end of every build of the shell: lay the windows over the
    // main screen (children of the shell, above everything else), in their order.
    virtual void layOut() = 0;
};

namespace callWindows {

// Makes the call windows of a shell; their views are children of shell.
using Factory = std::function<std::unique_ptr<CallWindows>(QWidget *shell)>;

// Replaces the maker (tests); an empty one restores the app's own.
void setFactory(Factory factory);
[[nodiscard]] std::unique_ptr<CallWindows> create(QWidget *shell);

} // namespace callWindows
