#pragma once

#include "platform/sip/headers.h"
#include "platform/sip/message.h"

#include <QString>
#include <QStringList>

#include <optional>

// One INVITE dialog's state (RFC 3261 section 12): its identifiers, the
// sequence numbers, the remote target and the route set, and the requests
// made inside it. The route set keeps each Record-Route element exactly as
// received, so that Route headers echo it octet for octet.
namespace platform::sip {

class Dialog {
public:
    // The UAC's dialog from a response with a To tag to our request: the
    // route set is the response's Record-Route reversed, the remote target
    // its Contact.
    static Dialog asUac(const Message &request, const Message &response);
    // The UAS's dialog from a request, with our tag for To: the route set is
    // the request's Record-Route in order, the remote target its Contact.
    static Dialog asUas(const Message &request, const QString &localTag);

    // The Record-Route elements of a message, in order and as written.
    static QStringList recordRoute(const Message &message);

    // A request inside the dialog: Request-URI and Route from the remote
    // target and the route set (loose or strict routing), From, To, Call-ID
    // and a new local sequence number (ACK and CANCEL take the number given).
    // The caller adds the Via.
    [[nodiscard]] Message makeRequest(const QString &method, std::optional<quint32> cseq = std::nullopt);

    // Checks and records the sequence number of a request from the peer:
    // false when it is lower than the last one (RFC 3261 12.2.2: answer 500).
    bool acceptRemoteCSeq(const Message &request);
    // A target refresh: the Contact of a re-INVITE or its 2xx, when it has
    // one that is a SIP URI.
    void refreshTarget(const Message &message);
    // Why a request cannot give a dialog its remote target (RFC 3261
    // 8.1.1.8, 12.1.1): 400 without a Contact, with more than one or with
    // "*"; 416 for a URI that is not sip: or sips:. None when it can.
    static std::optional<std::pair<int, QString>> contactFault(const Message &request);

    // The request belongs to this dialog: same Call-ID, its To tag is ours
    // and its From tag the peer's.
    [[nodiscard]] bool matchesRequest(const Message &request) const;

    QString callId;
    QString localTag;
    QString remoteTag;
    NameAddr localUri;  // our From (UAC) or To (UAS), without tag
    NameAddr remoteUri; // the peer's, without tag
    Uri remoteTarget;
    QStringList routeSet; // raw elements: "<sip:proxy;lr>"
    quint32 localSeq = 0;
    std::optional<quint32> remoteSeq;
    bool early = true;
};

} // namespace platform::sip
