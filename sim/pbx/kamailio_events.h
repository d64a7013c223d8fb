#pragma once

#include <QFile>
#include <QObject>
#include <QString>
#include <QTimer>

namespace sim {

// What a Kamailio of a simulated PBX tells in its log (the "CALL-EVENT" and
// "CONTACTS" lines of tests/integration/kamailio-test.cfg.in), read as the
// log grows. Kamailio writes the log (scripts/run.sh sends its output there);
// the file may appear after this starts following it.
class KamailioEvents final : public QObject {
    Q_OBJECT
public:
    struct CallEvent {
        QString kind;  // "invite", "reply", "cancel", "bye"
        qint64 at = 0; // seconds since the epoch, as Kamailio saw it
        QString callId;
        QString from; // invite: the caller's user, display name, the called user
        QString fromName;
        QString to;
        bool video = false; // invite: the offer has a video section
        int code = 0;       // reply: the status
    };

    explicit KamailioEvents(QString logPath, QObject *parent = nullptr);

    // Reads what was added since the last read (also called every 200 ms).
    void poll();

    // One line of the log as an event; false for a line that is none.
    static bool parseCall(const QString &line, CallEvent *event);
    // "CONTACTS user=<hex> count=<n>": the user and its contacts now (-1: one expired).
    static bool parseContacts(const QString &line, QString *user, int *count);

Q_SIGNALS:
    void callEvent(const sim::KamailioEvents::CallEvent &event);
    void contactsChanged(const QString &user, int count);

private:
    QFile _log;
    qint64 _offset = 0;
    QByteArray _partial;
    QTimer _timer;
};

} // namespace sim
