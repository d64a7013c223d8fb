#include "platform/media/gst/gst_peer_connection_shared.h"

#include "base/console.h"

#include "platform/media/stun_servers.h"

#include <QTimer>

#include <nice/agent.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace platform::gstmedia {

namespace {

constexpr int kHardGatheringLimitMs = 5000;

// The ICE component and type of a candidate line ("candidate:F C UDP P
// ADDRESS PORT typ TYPE ..."); component 0 when the line is not one.
std::pair<int, QString> componentAndType(const QString &candidate)
{
    const QStringList fields = candidate.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const qsizetype typ = fields.indexOf(QStringLiteral("typ"));
    if (fields.size() < 2 || typ < 0 || typ + 1 >= fields.size())
        return {0, {}};
    return {fields[1].toInt(), fields[typ + 1]};
}

using OwnedCandidate = std::unique_ptr<NiceCandidate, decltype(&nice_candidate_free)>;

// Whether the peer has checked us from one of `offered`'s addresses: ICE
// knows that address as peer-reflexive, learned from a check that our
// current credentials let through.
bool checkedFromOffered(NiceAgent *agent, guint stream, const std::vector<OwnedCandidate> &offered)
{
    bool found = false;
    for (guint component = 1; component <= 2 && !found; ++component) {
        GSList *known = nice_agent_get_remote_candidates(agent, stream, component);
        for (GSList *l = known; l && !found; l = l->next) {
            const auto *k = static_cast<const NiceCandidate *>(l->data);
            if (k->type != NICE_CANDIDATE_TYPE_PEER_REFLEXIVE)
                continue;
            found = std::any_of(offered.begin(), offered.end(), [&](const OwnedCandidate &o) {
                return o->component_id == component && nice_address_equal(&k->addr, &o->addr);
            });
        }
        g_slist_free_full(known, reinterpret_cast<GDestroyNotify>(nice_candidate_free));
    }
    return found;
}

} // namespace

// --- STUN and gathering ---------------------------------------------------------

QCoro::Task<void> GstPeerConnection::decideStun()
{
    // ICE takes its STUN server before the first transport is made (the
    // first sender or the peer's offer): by then the server's name has
    // resolved, or not, and ICE gets an address only when there is one.
    if (_stun && _stun->state(_stunUrl) == StunServers::State::resolving) {
        const auto alive = _alive;
        const Completion<bool> known = _stunKnown;
        _pending.push_back({[known] { return known.done(); }, [known](std::exception_ptr e) { known.abandon(e); }});
        // A resolver that does not answer holds the call no longer than gathering would.
        QTimer::singleShot(_config.iceGatheringTimeout, this, [known] { known.resolve(true); });
        co_await known;
        if (!*alive)
            throw closedError();
    }
    useStun();
}

void GstPeerConnection::useStun()
{
    if (!_stun || _stunInUse)
        return;
    const StunServers::State state = _stun->state(_stunUrl);
    const QString address = _stun->resolved(_stunUrl);
    if (address.isEmpty() || (state != StunServers::State::checking && state != StunServers::State::answers))
        return; // nothing to wait for: host candidates only
    g_object_set(_webrtc, "stun-server", (QStringLiteral("stun://") + address).toUtf8().constData(), nullptr);
    _stunInUse = true;
}

QCoro::Task<void> GstPeerConnection::gatherCandidates()
{
    if (_gatheringComplete)
        co_return;
    const Completion<bool> gathered = _gathered;
    // Host candidates come within milliseconds and, without a STUN server
    // to wait for, so does the end of gathering. A server that refuses or
    // falls silent meanwhile ends the wait (maybeEndGathering); one that
    // answered before and is silent now is given its wait once more.
    if (_stunInUse && _stun->state(_stunUrl) == StunServers::State::answers) {
        QTimer::singleShot(_stun->answerWait(), this, [this] {
            if (_gathered.done() || _gatheringComplete)
                return;
            if (!_haveReflexive)
                _stun->markSilent(_stunUrl);
            _stunGaveUp = true;
            maybeEndGathering();
        });
    }
    QTimer::singleShot(_config.iceGatheringTimeout, this, [this] {
        _gatherDeadlinePassed = true;
        maybeEndGathering();
    });
    QTimer::singleShot(std::max<int>(kHardGatheringLimitMs, int(_config.iceGatheringTimeout.count())), this,
                       [this] { _gathered.resolve(true); });
    _pending.push_back(
        {[gathered] { return gathered.done(); }, [gathered](std::exception_ptr e) { gathered.abandon(e); }});
    co_await gathered;
}

void GstPeerConnection::maybeEndGathering()
{
    if (_gathered.done())
        return;
    if (_gatheringComplete) {
        _gathered.resolve(true);
        return;
    }
    if (_candidates.isEmpty())
        return; // at least the host candidates
    // ICE's own end comes only once every binding of every local address
    // is done (or has timed out), and a little after the last answer: the
    // server's answer for each component is all that the offer or answer
    // waits for.
    if (_gatherDeadlinePassed || _stunGaveUp || reflexiveForEveryComponent())
        _gathered.resolve(true);
}

bool GstPeerConnection::reflexiveForEveryComponent() const
{
    if (!_stunInUse || _hostComponents.isEmpty())
        return false;
    for (const auto &component : _hostComponents)
        if (!_reflexiveComponents.contains(component))
            return false;
    return allHostCandidatesIn();
}

bool GstPeerConnection::allHostCandidatesIn() const
{
    if (!_niceAgent)
        return false;
    // ICE numbers its streams from 1 on; a call has a few (one per
    // transport), each with one or two components.
    constexpr guint kMaxStreams = 16;
    int made = 0;
    for (guint stream = 1; stream <= kMaxStreams; ++stream) {
        for (guint component = 1; component <= 2; ++component) {
            GSList *local = nice_agent_get_local_candidates(NICE_AGENT(_niceAgent), stream, component);
            for (GSList *l = local; l; l = l->next)
                made += static_cast<NiceCandidate *>(l->data)->type == NICE_CANDIDATE_TYPE_HOST ? 1 : 0;
            g_slist_free_full(local, reinterpret_cast<GDestroyNotify>(nice_candidate_free));
        }
    }
    int received = 0;
    for (const auto &[mline, candidate] : std::as_const(_candidates))
        received += componentAndType(candidate).second == QLatin1String("host") ? 1 : 0;
    return made > 0 && received >= made;
}

void GstPeerConnection::onStunChanged()
{
    const StunServers::State state = _stun->state(_stunUrl);
    if (state != StunServers::State::resolving)
        _stunKnown.resolve(true);
    if (!_stunInUse || _stunGaveUp || (state != StunServers::State::unusable && state != StunServers::State::silent))
        return;
    // The server gives us nothing: the host candidates gathered by now are
    // all there will be (they come in one burst; a moment more lets a late
    // one of the burst in).
    QTimer::singleShot(10, this, [this] {
        _stunGaveUp = true;
        maybeEndGathering();
    });
}

void GstPeerConnection::onIceCandidate(int mline, const QString &candidate)
{
    const std::pair<int, QString> item{mline, candidate};
    if (!_candidates.contains(item))
        _candidates.append(item);
    const auto [component, type] = componentAndType(candidate);
    if (type == QLatin1String("host"))
        _hostComponents.insert({mline, component});
    if (type == QLatin1String("srflx")) {
        _haveReflexive = true;
        _reflexiveComponents.insert({mline, component});
    }
    maybeEndGathering();
}

void GstPeerConnection::onGatheringComplete()
{
    _gatheringComplete = true;
    maybeEndGathering();
}

bool GstPeerConnection::restartIceInPlace(const sdp::Description &offer, QString *ufrag, QString *pwd)
{
    if (!_niceAgent)
        return false;
    auto *agent = NICE_AGENT(_niceAgent);
    // One transport (a bundle) alone: the offer's credentials and
    // candidates are then those of its first section.
    constexpr guint kMaxStreams = 16;
    std::vector<guint> streams;
    for (guint id = 1; id <= kMaxStreams; ++id) {
        gchar *u = nullptr;
        gchar *p = nullptr;
        // A stream that does not exist gives no credentials (with TRUE).
        if (nice_agent_get_local_credentials(agent, id, &u, &p) && u && *u)
            streams.push_back(id);
        g_free(u);
        g_free(p);
    }
    if (streams.size() != 1 || offer.media.isEmpty())
        return false;
    const guint id = streams.front();
    const sdp::Media &first = offer.media.first();
    const QByteArray remoteUfrag =
        first.attribute(QStringLiteral("ice-ufrag"))
            .value_or(offer.sessionAttribute(QStringLiteral("ice-ufrag")).value_or(QString()))
            .toUtf8();
    const QByteArray remotePwd = first.attribute(QStringLiteral("ice-pwd"))
                                     .value_or(offer.sessionAttribute(QStringLiteral("ice-pwd")).value_or(QString()))
                                     .toUtf8();
    if (remoteUfrag.isEmpty() || remotePwd.isEmpty())
        return false;
    std::vector<OwnedCandidate> offered;
    for (const QString &value : first.attributes(QStringLiteral("candidate"))) {
        const QByteArray line = (QStringLiteral("a=candidate:") + value).toUtf8();
        if (NiceCandidate *c = nice_agent_parse_remote_candidate_sdp(agent, id, line.constData()))
            offered.emplace_back(c, &nice_candidate_free);
    }
    // A browser checks our address from its new ports as soon as it has
    // made its offer, with the credentials it has of ours, and often before
    // the offer is here. When such a check got through (ICE then knows one
    // of the offer's addresses as peer-reflexive), the browser keeps that
    // connection and makes no new one to our address: with new credentials
    // here, every check on it is refused both ways and the media stop. Our
    // credentials then stay as they are.
    gchar *keptUfrag = nullptr;
    gchar *keptPwd = nullptr;
    const bool keep =
        checkedFromOffered(agent, id, offered) && nice_agent_get_local_credentials(agent, id, &keptUfrag, &keptPwd);
    const bool restarted = nice_agent_restart_stream(agent, id) &&
                           (!keep || nice_agent_set_local_credentials(agent, id, keptUfrag, keptPwd)) &&
                           nice_agent_set_remote_credentials(agent, id, remoteUfrag.constData(), remotePwd.constData());
    g_free(keptUfrag);
    g_free(keptPwd);
    if (!restarted)
        return false;
    for (guint component = 1; component <= 2; ++component) {
        GSList *list = nullptr;
        for (const OwnedCandidate &c : offered)
            if (c->component_id == component)
                list = g_slist_append(list, c.get());
        if (list)
            nice_agent_set_remote_candidates(agent, id, component, list);
        g_slist_free(list);
    }
    if (keep)
        print(QStringLiteral("media: the peer reached us from its new address first; our ICE credentials stay"));
    gchar *u = nullptr;
    gchar *p = nullptr;
    if (!nice_agent_get_local_credentials(agent, id, &u, &p))
        return false;
    *ufrag = QString::fromUtf8(u);
    *pwd = QString::fromUtf8(p);
    g_free(u);
    g_free(p);
    return true;
}

} // namespace platform::gstmedia
