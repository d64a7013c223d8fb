#include "sim/pbx/pbx_call_log.h"

#include "sim/pbx/pbx_server.h"

#include <QDateTime>

#include <algorithm>

namespace sim {

PbxCallLog::PbxCallLog(PbxServer &pbx, QString own, std::function<Party(const QString &exten)> who)
    : _pbx(pbx), _own(std::move(own)), _who(std::move(who))
{
}

void PbxCallLog::take(const KamailioEvents::CallEvent &e)
{
    if (e.kind == QLatin1String("invite")) {
        // A retransmission, or an INVITE within the call (hold), is no new call.
        if (_calls.contains(e.callId) || e.from.isEmpty() || e.to.isEmpty())
            return;
        // A call between others (the answering extension calling the target
        // of a transfer) is none of the user's records.
        if (e.from != _own && e.to != _own)
            return;
        _calls[e.callId] = Call{e.at, 0, e.from, e.fromName, e.to, e.video};
        return;
    }
    const auto call = _calls.find(e.callId);
    if (call == _calls.end())
        return;
    if (e.kind == QLatin1String("reply")) {
        if (call->second.answered)
            return;
        if (e.code >= 200 && e.code < 300)
            call->second.answered = e.at;
        else if (e.code == 486 || e.code == 600)
            finish(e.callId, e.at, QStringLiteral("BUSY"));
        else if (e.code == 408 || e.code == 480 || e.code == 487 || e.code == 603)
            finish(e.callId, e.at, QStringLiteral("NO ANSWER"));
        else if (e.code >= 300)
            finish(e.callId, e.at, QStringLiteral("FAILED"));
    } else if (e.kind == QLatin1String("cancel")) {
        if (!call->second.answered)
            finish(e.callId, e.at, QStringLiteral("NO ANSWER"));
    } else if (e.kind == QLatin1String("bye")) {
        finish(e.callId, e.at, call->second.answered ? QStringLiteral("ANSWERED") : QStringLiteral("NO ANSWER"));
    }
}

void PbxCallLog::finish(const QString &callId, qint64 at, const QString &disposition)
{
    const auto found = _calls.find(callId);
    if (found == _calls.end())
        return;
    const Call c = found->second;
    _calls.erase(found);
    const Party src = _who(c.from);
    const Party dst = _who(c.to);
    const QString srcName = !src.name.isEmpty() ? src.name : c.fromName;
    const bool answered = disposition == QLatin1String("ANSWERED");
    Json r = Json::object();
    r["calldate"] = ss(QDateTime::fromSecsSinceEpoch(c.start, Qt::UTC).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    r["clid"] = ss(QStringLiteral("\"%1\" <%2>").arg(srcName.isEmpty() ? c.from : srcName, c.from));
    r["src"] = ss(c.from);
    r["dst"] = ss(c.to);
    // The time spoken counts from the answer; a call never answered lasted
    // from its INVITE to its end.
    const qint64 spoken = answered ? std::max<qint64>(0, at - c.answered) : 0;
    r["duration"] = answered ? spoken : std::max<qint64>(0, at - c.start);
    r["billsec"] = spoken;
    r["disposition"] = ss(disposition);
    r["uniqueid"] = ss(QStringLiteral("%1.%2").arg(c.start).arg(++_recorded));
    r["isvideocall"] = c.video;
    r["imageurl"] = "";
    r["src_username"] = ss(src.username);
    r["src_name"] = ss(srcName);
    r["dst_username"] = ss(dst.username);
    r["dst_name"] = ss(dst.name);
    // Newest first by the time each call began, not by when it ended: a long
    // call stays below the calls placed after it.
    const auto later = std::find_if(_pbx.cdr.begin(), _pbx.cdr.end(), [&](const Json &held) {
        return held.value("calldate", std::string()) <= r.value("calldate", std::string());
    });
    _pbx.cdr.insert(later, std::move(r));
}

} // namespace sim
