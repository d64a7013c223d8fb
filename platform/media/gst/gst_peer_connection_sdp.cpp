#include "platform/media/gst/gst_peer_connection_shared.h"

#include "base/console.h"
#include "platform/media/gst/dtls_certificate.h"

#include "platform/media/sdp_interop.h"

#include <gst/video/video.h>

namespace platform::gstmedia {

namespace {

constexpr int kPromiseTimeoutMs = 10000;

// The error of a promise's reply; "" when there is none (an empty reply is a success).
QString errorOf(const std::shared_ptr<GstStructure> &reply)
{
    if (!reply)
        return {};
    GError *error = nullptr;
    if (gst_structure_has_field(reply.get(), "error") &&
        gst_structure_get(reply.get(), "error", G_TYPE_ERROR, &error, nullptr) && error) {
        const QString text = QString::fromUtf8(error->message);
        g_error_free(error);
        return text;
    }
    return {};
}

QString sdpText(const GstWebRTCSessionDescription *description)
{
    if (!description || !description->sdp)
        return {};
    gchar *text = gst_sdp_message_as_text(description->sdp);
    const QString out = QString::fromUtf8(text);
    g_free(text);
    return out;
}

struct DescriptionFree {
    void operator()(GstWebRTCSessionDescription *d) const
    {
        if (d)
            gst_webrtc_session_description_free(d);
    }
};
using DescriptionPtr = std::unique_ptr<GstWebRTCSessionDescription, DescriptionFree>;

void onPromiseReplied(GstPromise *promise, gpointer data)
{
    using ReplyCompletion = Completion<std::shared_ptr<GstStructure>>;
    const ReplyCompletion done = *static_cast<ReplyCompletion *>(data);
    const bool replied = gst_promise_wait(promise) == GST_PROMISE_RESULT_REPLIED;
    const GstStructure *reply = replied ? gst_promise_get_reply(promise) : nullptr;
    std::shared_ptr<GstStructure> copy(reply ? gst_structure_copy(reply) : nullptr, [](GstStructure *s) {
        if (s)
            gst_structure_free(s);
    });
    postToQt([done, copy, replied] {
        if (!replied)
            done.reject(MediaError(QStringLiteral("OperationError"), QStringLiteral("webrtcbin gave no answer")));
        else
            done.resolve(copy);
    });
}

// What we take from a peer: ICE, DTLS-SRTP and Opus audio.
void validateRemote(const sdp::Description &d)
{
    if (const auto refusal = sdp::refusalOf(d))
        throw MediaError(QStringLiteral("OperationError"), refusal->text);
}

// Later offers and answers may change directions, and an offer may add
// sections (which the answer refuses); the sections there were keep their kind.
void validateRenegotiation(const sdp::Description &before, const sdp::Description &now, SdpType type)
{
    const bool sizeFits =
        type == SdpType::offer ? now.media.size() >= before.media.size() : now.media.size() == before.media.size();
    bool same = sizeFits && before.iceUfrag() == now.iceUfrag();
    for (qsizetype i = 0; same && i < before.media.size(); ++i)
        same = before.media[i].kind() == now.media[i].kind();
    if (!same)
        throw MediaError(QStringLiteral("OperationError"),
                         QStringLiteral("a call's media cannot change after they are set up (only their direction)"));
}

// The ICE credentials of a description: its first section's, else the session's.
std::pair<QString, QString> iceCredentials(const sdp::Description &d)
{
    auto value = [&d](const QString &name) {
        for (const sdp::Media &m : d.media)
            if (auto v = m.attribute(name))
                return *v;
        return d.sessionAttribute(name).value_or(QString());
    };
    return {value(QStringLiteral("ice-ufrag")), value(QStringLiteral("ice-pwd"))};
}

// Whether two descriptions name the same certificate for their DTLS, the
// hex pairs read in either case.
bool sameDtlsCertificate(const sdp::Description &a, const sdp::Description &b)
{
    const auto lowered = [](QList<sdp::Fingerprint> fingerprints) {
        for (sdp::Fingerprint &f : fingerprints)
            f.value = f.value.toLower();
        return fingerprints;
    };
    return lowered(sdp::dtlsFingerprints(a)) == lowered(sdp::dtlsFingerprints(b));
}

bool restartsIce(const sdp::Description &before, const sdp::Description &now)
{
    return iceCredentials(before) != iceCredentials(now);
}

} // namespace

// --- negotiation --------------------------------------------------------------

Completion<GstPeerConnection::Reply> GstPeerConnection::emitWithPromise(const char *signal,
                                                                        GstWebRTCSessionDescription *description)
{
    Completion<Reply> done;
    GstPromise *promise = gst_promise_new_with_change_func(
        onPromiseReplied, new Completion<Reply>(done), [](gpointer p) { delete static_cast<Completion<Reply> *>(p); });
    if (description)
        g_signal_emit_by_name(_webrtc, signal, description, promise);
    else
        g_signal_emit_by_name(_webrtc, signal, nullptr, promise);
    gst_promise_unref(promise);
    done.rejectAfter(this, kPromiseTimeoutMs,
                     MediaError(QStringLiteral("OperationError"),
                                QStringLiteral("webrtcbin did not answer \"%1\"").arg(QLatin1String(signal))));
    _pending.erase(std::remove_if(_pending.begin(), _pending.end(), [](const Pending &p) { return p.done(); }),
                   _pending.end());
    _pending.push_back({[done] { return done.done(); }, [done](std::exception_ptr e) { done.abandon(e); }});
    return done;
}

QCoro::Task<QString> GstPeerConnection::negotiateLocal(bool offer)
{
    const auto alive = _alive;
    ensurePlaying();
    const Reply created = co_await emitWithPromise(offer ? "create-offer" : "create-answer", nullptr);
    if (!*alive)
        throw closedError();
    GstWebRTCSessionDescription *raw = nullptr;
    if (!created ||
        !gst_structure_get(created.get(), offer ? "offer" : "answer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &raw,
                           nullptr) ||
        !raw)
        throw MediaError(QStringLiteral("OperationError"),
                         QStringLiteral("webrtcbin made no %1: %2")
                             .arg(offer ? QStringLiteral("offer") : QStringLiteral("answer"), errorOf(created)));
    const DescriptionPtr description(raw);
    const Reply set = co_await emitWithPromise("set-local-description", description.get());
    if (!*alive)
        throw closedError();
    if (const QString error = errorOf(set); !error.isEmpty())
        throw MediaError(QStringLiteral("OperationError"), error);
    attachReceiveProbes(_webrtc, _shared);
    co_await gatherCandidates();
    if (!*alive)
        throw closedError();
    GstWebRTCSessionDescription *current = nullptr;
    g_object_get(_webrtc, "local-description", &current, nullptr);
    const DescriptionPtr local(current);
    co_return sdpText(local ? local.get() : description.get());
}

MediaDirection GstPeerConnection::wantedDirection(MediaKind kind, std::optional<MediaDirection> offered) const
{
    if (kind == MediaKind::video && _config.video == false)
        return MediaDirection::inactive;
    bool sends = sender(kind) != nullptr && directionSends(_localDirection);
    bool receives = directionReceives(_localDirection);
    if (offered) {
        // An answer takes no more than the offer allows (RFC 3264 6.1).
        sends = sends && directionReceives(*offered);
        receives = receives && directionSends(*offered);
    }
    return directionOf(sends, receives);
}

void GstPeerConnection::addTelephoneEvents(sdp::Media &m, bool offer) const
{
    const auto add = [&m](int pt, int rate) {
        if (pt >= 0 && !m.formats().contains(QString::number(pt)) &&
            m.payloadType(QStringLiteral("telephone-event"), rate) < 0)
            m.addFormat(pt, QStringLiteral("telephone-event/%1").arg(rate), QStringLiteral("0-16"));
    };
    if (offer) {
        // Both rates: Opus's own, and the 8 kHz one that SIP phones and
        // some browsers have alone (RFC 7874 4).
        add(m.freeDynamicPayloadType(kTelephoneEventPayloadType), kOpusClockRate);
        add(m.freeDynamicPayloadType(kTelephoneEvent8kPayloadType), 8000);
        return;
    }
    const int audio = _pendingRemote.indexOf(QStringLiteral("audio"));
    if (audio < 0)
        return;
    // The one rate the offer has, at Opus's rate where it has both.
    const TelephoneEvent theirs = telephoneEventOf(_pendingRemote.media[audio]);
    add(theirs.payloadType, theirs.clockRate);
}

sdp::Description GstPeerConnection::finishLocal(const QString &text, bool offer)
{
    sdp::Description d = sdp::Description::parse(text);
    d.removeSessionAttributes(QStringLiteral("ice-options")); // no trickle over SIP
    // webrtcbin (1.22) takes every base64 line of the PEM text for the
    // certificate, and the text of ours holds the key too: the fingerprint
    // it writes is of neither. The one a peer checks is the certificate's.
    const QString fingerprint = certificateFingerprint(_shared->dtlsPem, QStringLiteral("sha-256"));
    for (qsizetype i = 0; i < d.media.size(); ++i) {
        sdp::Media &m = d.media[i];
        if (!fingerprint.isEmpty() && m.attribute(QStringLiteral("fingerprint")))
            m.setAttribute(QStringLiteral("fingerprint"), QStringLiteral("sha-256 ") + fingerprint);
        if (m.rejected())
            continue;
        // Each section its own transport's candidates (a bundle's are the first section's).
        const QStringList present = m.attributes(QStringLiteral("candidate"));
        bool any = !present.isEmpty();
        for (const auto &[mline, c] : std::as_const(_candidates)) {
            const QString value = c.startsWith(QLatin1String("candidate:")) ? c.mid(10) : c;
            if (mline != i || present.contains(value))
                continue;
            m.addAttribute(QStringLiteral("candidate"), value);
            any = true;
        }
        if (any && _gatheringComplete && !m.attribute(QStringLiteral("end-of-candidates")))
            m.addAttribute(QStringLiteral("end-of-candidates"));
        const MediaKind kind = m.kind() == QLatin1String("video") ? MediaKind::video : MediaKind::audio;
        if (m.kind() == QLatin1String("audio"))
            addTelephoneEvents(m, offer);
        std::optional<MediaDirection> offered;
        if (!offer && i < _pendingRemote.media.size())
            offered = _pendingRemote.direction(int(i));
        m.setDirection(wantedDirection(kind, offered));
    }
    if (!offer) {
        // What webrtcbin answers for a section offered on port 0, or for
        // one with no format we take, would be a live section.
        for (const int i : sdp::sectionsToReject(_pendingRemote))
            if (i < d.media.size())
                d.media[i] = sdp::rejectedAnswer(_pendingRemote.media[i], d.media[i]);
        // A peer without BUNDLE or mids gets none back.
        sdp::matchOffersGrouping(d, _pendingRemote);
    }
    sdp::putDefaultCandidates(d);
    stampOrigin(d, nullptr);
    return d;
}

void GstPeerConnection::stampOrigin(sdp::Description &d, const sdp::Description *agreed)
{
    if (agreed && sdp::sameApartFromOrigin(d, *agreed)) {
        d = *agreed;
        return;
    }
    sdp::setOrigin(d, _originId, ++_originVersion);
}

QCoro::Task<void> GstPeerConnection::applyRemote(const sdp::Description &description, SdpType type)
{
    const auto alive = _alive;
    ensurePlaying();
    sdp::Description forWebrtc = description;
    forWebrtc.normaliseDirections();
    if (type == SdpType::offer) {
        sdp::addMissingMids(forWebrtc);
        sdp::bundleRejectedSections(forWebrtc, sdp::sectionsToReject(description));
    } else
        sdp::takeMidsOf(forWebrtc, _localDesc);
    const QByteArray text = forWebrtc.toString().toUtf8();
    GstSDPMessage *message = nullptr;
    if (gst_sdp_message_new_from_text(text.constData(), &message) != GST_SDP_OK)
        throw MediaError(QStringLiteral("InvalidAccessError"), QStringLiteral("unreadable session description"));
    const DescriptionPtr desc(gst_webrtc_session_description_new(
        type == SdpType::offer ? GST_WEBRTC_SDP_TYPE_OFFER : GST_WEBRTC_SDP_TYPE_ANSWER, message));
    // Known before webrtcbin can start a handshake with the peer; a
    // certificate that came earlier is judged now.
    if (_shared->peerCertificate.expect(sdp::dtlsFingerprints(description)) == PeerCertificateCheck::Verdict::refused)
        _shared->refusePeer();
    const Reply set = co_await emitWithPromise("set-remote-description", desc.get());
    if (!*alive)
        throw closedError();
    if (const QString error = errorOf(set); !error.isEmpty())
        throw MediaError(QStringLiteral("OperationError"), error);
    attachReceiveProbes(_webrtc, _shared);
}

QCoro::Task<QString> GstPeerConnection::createOffer()
{
    requireOpen();
    if (_phase == Phase::localOffer || _phase == Phase::remoteOffer)
        throw MediaError(QStringLiteral("InvalidStateError"), QStringLiteral("an offer is already pending"));
    if (_negotiated) {
        sdp::Description d = _localDesc;
        for (qsizetype i = 0; i < d.media.size(); ++i) {
            sdp::Media &m = d.media[i];
            if (m.rejected())
                continue;
            m.setAttribute(QStringLiteral("setup"), QStringLiteral("actpass"));
            const MediaKind kind = m.kind() == QLatin1String("video") ? MediaKind::video : MediaKind::audio;
            m.setDirection(wantedDirection(kind, std::nullopt));
        }
        stampOrigin(d, &_localDesc);
        _pendingLocal = d;
        _phase = Phase::localOffer;
        co_return d.toString();
    }
    const auto alive = _alive;
    _phase = Phase::localOffer;
    try {
        co_await decideStun();
        // Bundled, video would be offered on port 0 (bundle-only), which a
        // peer without BUNDLE takes as refused: each section goes on a
        // transport of its own, and a peer that bundles still answers.
        if (carriesVideo())
            gst_util_set_object_arg(G_OBJECT(_webrtc), "bundle-policy", "none");
        prepareSenders(nullptr);
        const QString text = co_await negotiateLocal(true);
        _localDesc = finishLocal(text, true);
        _haveLocal = true;
        co_return _localDesc.toString();
    } catch (...) {
        if (*alive)
            _phase = Phase::fresh;
        throw;
    }
}

QCoro::Task<QString> GstPeerConnection::createAnswer()
{
    requireOpen();
    if (_phase != Phase::remoteOffer)
        throw MediaError(QStringLiteral("InvalidStateError"), QStringLiteral("there is no offer to answer"));
    if (_negotiated) {
        sdp::Description d = _localDesc;
        if (std::exchange(_iceRestartPending, false)) {
            QString ufrag;
            QString pwd;
            if (!restartIceInPlace(_pendingRemote, &ufrag, &pwd))
                throw MediaError(QStringLiteral("OperationError"),
                                 QStringLiteral("ICE cannot restart on this call's transports"));
            print(QStringLiteral("media: the peer restarts ICE on the call's session"));
            for (sdp::Media &m : d.media) {
                if (m.attribute(QStringLiteral("ice-ufrag")))
                    m.setAttribute(QStringLiteral("ice-ufrag"), ufrag);
                if (m.attribute(QStringLiteral("ice-pwd")))
                    m.setAttribute(QStringLiteral("ice-pwd"), pwd);
            }
        }
        const QList<int> reject = sdp::sectionsToReject(_pendingRemote);
        for (qsizetype i = 0; i < _pendingRemote.media.size(); ++i) {
            // A section the offer adds is refused (RFC 3264 8.2): the media
            // of a call stay those it was set up with.
            if (i >= d.media.size()) {
                d.media.append(sdp::rejectedAnswer(_pendingRemote.media[i], d.media.first()));
                continue;
            }
            sdp::Media &m = d.media[i];
            if (reject.contains(int(i)) || m.rejected()) {
                m = sdp::rejectedAnswer(_pendingRemote.media[i], d.media.first());
                continue;
            }
            m.setAttribute(QStringLiteral("setup"), _dtlsRole);
            const MediaKind kind = m.kind() == QLatin1String("video") ? MediaKind::video : MediaKind::audio;
            m.setDirection(wantedDirection(kind, _pendingRemote.direction(int(i))));
        }
        sdp::matchOffersGrouping(d, _pendingRemote);
        stampOrigin(d, &_localDesc);
        _localDesc = d;
        _remoteDesc = _pendingRemote;
        _phase = Phase::stable;
        applyNegotiation();
        co_return d.toString();
    }
    const auto alive = _alive;
    const QString text = co_await negotiateLocal(false);
    if (!*alive)
        throw closedError();
    _localDesc = finishLocal(text, false);
    _haveLocal = true;
    _remoteDesc = _pendingRemote;
    _haveRemote = true;
    const int first = _localDesc.media.isEmpty() ? -1 : 0;
    _dtlsRole = first >= 0
                    ? _localDesc.media[first].attribute(QStringLiteral("setup")).value_or(QStringLiteral("active"))
                    : QStringLiteral("active");
    _phase = Phase::stable;
    _negotiated = true;
    applyNegotiation();
    co_return _localDesc.toString();
}

QCoro::Task<void> GstPeerConnection::setRemoteDescription(SdpType type, QString text)
{
    requireOpen();
    const sdp::Description d = sdp::Description::parse(text);
    validateRemote(d);
    if (type == SdpType::offer) {
        if (_phase == Phase::localOffer)
            throw MediaError(QStringLiteral("InvalidStateError"), QStringLiteral("both sides sent an offer"));
        if (_phase == Phase::remoteOffer)
            throw MediaError(QStringLiteral("InvalidStateError"), QStringLiteral("an offer is already pending"));
        if (_negotiated) {
            if (!restartsIce(_remoteDesc, d)) {
                validateRenegotiation(_remoteDesc, d, SdpType::offer);
                _pendingRemote = d;
                _phase = Phase::remoteOffer;
                co_return;
            }
            // New ICE credentials (RFC 8839 4.4.1.1.1). With the same DTLS
            // fingerprint the DTLS association goes on (RFC 8842 5): ICE
            // restarts on this session when the answer is made. With a new
            // one, the offer is taken as a first one, by a session made anew.
            sdp::Description same = d;
            for (sdp::Media &m : same.media) {
                m.removeAttributes(QStringLiteral("ice-ufrag"));
                m.addAttribute(QStringLiteral("ice-ufrag"), _remoteDesc.iceUfrag());
            }
            validateRenegotiation(_remoteDesc, same, SdpType::offer);
            if (sameDtlsCertificate(d, _remoteDesc)) {
                _pendingRemote = d;
                _phase = Phase::remoteOffer;
                _iceRestartPending = true;
                co_return;
            }
            restartSession();
        }
        const auto alive = _alive;
        _phase = Phase::remoteOffer;
        _pendingRemote = d;
        try {
            co_await decideStun();
            prepareSenders(&d);
            co_await applyRemote(d, SdpType::offer);
        } catch (...) {
            if (*alive)
                _phase = Phase::fresh;
            throw;
        }
        co_return;
    }
    if (_phase == Phase::stable && _haveRemote && d.session == _remoteDesc.session &&
        d.media.size() == _remoteDesc.media.size() && d.iceUfrag() == _remoteDesc.iceUfrag())
        co_return; // the same answer again (an early one, then the final one): nothing changes
    if (_phase != Phase::localOffer)
        throw MediaError(QStringLiteral("InvalidStateError"), QStringLiteral("no offer of ours awaits an answer"));
    const auto alive = _alive;
    if (_negotiated) {
        validateRenegotiation(_remoteDesc, d, SdpType::answer);
        _localDesc = _pendingLocal;
        _remoteDesc = d;
        _phase = Phase::stable;
        applyNegotiation();
        co_return;
    }
    co_await applyRemote(d, SdpType::answer);
    _remoteDesc = d;
    _haveRemote = true;
    const QString theirs =
        d.media.isEmpty() ? QString() : d.media[0].attribute(QStringLiteral("setup")).value_or(QString());
    _dtlsRole = theirs == QLatin1String("passive") ? QStringLiteral("active") : QStringLiteral("passive");
    _phase = Phase::stable;
    _negotiated = true;
    applyNegotiation();
}

void GstPeerConnection::rollbackLocalOffer()
{
    if (_closed || !_negotiated || _phase != Phase::localOffer)
        return;
    // The refused offer's version was seen by the peer: the next one counts
    // on from it (the count is the connection's own).
    _pendingLocal = {};
    _phase = Phase::stable;
}

void GstPeerConnection::rollbackRemoteOffer()
{
    if (_closed || !_negotiated || _phase != Phase::remoteOffer)
        return;
    // No answer was made, so our version stays; the peer's next offer is
    // checked against the description last agreed.
    _pendingRemote = {};
    _iceRestartPending = false;
    _phase = Phase::stable;
}

void GstPeerConnection::applyNegotiation()
{
    // Receive-side payload types, as our own description declares them.
    for (auto &k : _shared->ptKind)
        k = ConnectionShared::unknownPt;
    const int localAudio = _localDesc.indexOf(QStringLiteral("audio"));
    for (const sdp::Media &m : std::as_const(_localDesc.media)) {
        const quint8 kind = m.kind() == QLatin1String("video") ? ConnectionShared::videoPt : ConnectionShared::audioPt;
        for (const QString &f : m.formats()) {
            const int pt = f.toInt();
            if (pt >= 0 && pt < 128)
                _shared->ptKind[pt] = kind;
        }
    }
    if (localAudio >= 0) {
        for (const int rate : {kOpusClockRate, 8000})
            if (const int pt = _localDesc.media[localAudio].payloadType(QStringLiteral("telephone-event"), rate);
                pt >= 0)
                _shared->ptKind[pt] = ConnectionShared::dtmfPt;
    }

    const int remoteAudio = _remoteDesc.indexOf(QStringLiteral("audio"));
    _remoteHold = remoteAudio >= 0 && !directionReceives(_remoteDesc.direction(remoteAudio));

    // A hold of ours offers sendonly (RFC 3264 8.4, which leaves room for
    // music on hold); we have none, so the held party gets nothing of the
    // capture while it is held.
    const bool holding = localHold();
    for (Sender &s : _senders) {
        const QString kind = mediaKindName(s.kind);
        const int local = _localDesc.indexOf(kind);
        const int remote = _remoteDesc.indexOf(kind);
        const bool sends = !holding && local >= 0 && remote >= 0 && !_localDesc.media[local].rejected() &&
                           !_remoteDesc.media[remote].rejected() && directionSends(_localDesc.direction(local)) &&
                           directionReceives(_remoteDesc.direction(remote));
        const bool was = s.control->sending.exchange(sends);
        if (s.kind == MediaKind::video && sends && !was) {
            // The peer's decoder needs a key frame to pick the picture up again.
            GstPad *pad = gst_element_get_static_pad(s.encoder, "src");
            gst_pad_send_event(pad, gst_video_event_new_upstream_force_key_unit(GST_CLOCK_TIME_NONE, TRUE, 0));
            gst_object_unref(pad);
        }
        if (s.kind == MediaKind::audio) {
            // Events at a rate that both descriptions name, Opus's first.
            TelephoneEvent send;
            for (const int rate : {8000, kOpusClockRate}) {
                const int pt = remote >= 0 && local >= 0 &&
                                       _localDesc.media[local].payloadType(QStringLiteral("telephone-event"), rate) >= 0
                                   ? _remoteDesc.media[remote].payloadType(QStringLiteral("telephone-event"), rate)
                                   : -1;
                if (pt >= 0)
                    send = {pt, rate};
            }
            std::lock_guard guard(s.control->lock);
            if (send.clockRate != s.control->dtmfRate)
                s.control->dtmf.clear(); // queued in the other clock's units
            s.control->dtmfPt = send.payloadType;
            s.control->dtmfRate = send.clockRate;
            if (!sends)
                s.control->dtmf.clear();
        }
    }
}

} // namespace platform::gstmedia
