#pragma once

#include "base/json_read.h"
#include "sim/pbx/kamailio_events.h"

#include <QString>

#include <functional>
#include <map>

namespace sim {

class PbxServer;

// The call records of a simulated PBX's user, made from the calls that went
// through its Kamailio and were placed by or rang the user's extension `own`:
// each call's record goes into the PBX's `cdr`, newest first, once the call
// ends (answered and hung up, refused, cancelled, or not found), with the
// fields the records page reads. Its direction is in "src" and "dst": a call
// the user placed has "src" own, one that rang the user has "dst" own. A call
// from own to own is one record, as a PBX keeps one record per call.
class PbxCallLog final {
public:
    // who: the user name and name of an extension ("" for one it does not know).
    struct Party {
        QString username;
        QString name;
    };
    PbxCallLog(PbxServer &pbx, QString own, std::function<Party(const QString &exten)> who);

    void take(const KamailioEvents::CallEvent &event);

private:
    struct Call {
        qint64 start = 0;
        qint64 answered = 0;
        QString from;
        QString fromName;
        QString to;
        bool video = false;
    };
    void finish(const QString &callId, qint64 at, const QString &disposition);

    PbxServer &_pbx;
    QString _own;
    std::function<Party(const QString &)> _who;
    std::map<QString, Call> _calls; // the calls not ended yet, by Call-ID
    int _recorded = 0;
};

} // namespace sim
