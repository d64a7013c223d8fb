// What the app WebSocket does with the frames it receives.
#include "app/globals/wssclient.h"

#include "app/globals/bus.h"
#include "app/globals/bus_actions.h"
#include "app/globals/bus_message.h"
#include "app/globals/calls.h"
#include "app/globals/directory.h"
#include "app/globals/joins.h"
#include "app/globals/redact.h"
#include "app/globals/wsChannel.h"
#include "app/models/myPhone/moreExtensionsModel.h"
#include "app/models/myPhone/sipChannelModel.h"
#include "app/models/sessionModel.h"
#include "app/models/sip/callModel.h"
#include "app/models/sip/sipJoinModel.h"
#include "base/async.h"
#include "base/console.h"
#include "base/json_read.h"

namespace {

QString textForm(const Json &frame, const char *key)
{
    return jr::textAlways(frame, key);
}

const Json &dataOf(const Json &frame)
{
    static const Json none;
    auto it = frame.find("data");
    return it == frame.end() ? none : *it;
}

void postMain(const QString &action)
{
    Globals::app().mainStreamController.post(busMessage(action));
}
void postHome(const QString &action)
{
    Globals::app().homeStreamController.post(busMessage(action));
}

} // namespace

void WSClient::onBinaryFrame(const QByteArray &bytes)
{
    print(QStringLiteral("<- (%1 bytes)").arg(bytes.size()));
    print(QStringLiteral("475!!! _OnWSStreamListen a frame of bytes, not text"));
}

void WSClient::onFrame(const QString &text, const std::shared_ptr<SessionModel> &session)
{
    // A frame may drop this client's account (and so the client): keep it for the frame.
    const std::shared_ptr<WSClient> self = weak_from_this().lock();
    if (!self)
        return; // released already, going on the next turn
    print(QStringLiteral("<- ") + redact::text(text));
    try {
        const Json frame = parseJson(text.toUtf8());
        if (!frame.is_object())
            throw JsonReadError("the frame is not a JSON object");
        auto typeValue = frame.find("type");
        if (typeValue == frame.end() || typeValue->is_null())
            return;
        const QString type = jr::toText(*typeValue);

        if (type == QLatin1String("PING")) {
            sendPong();
        } else if (type == QLatin1String("CK_ANSWER 200")) {
            postMain(BusAction::reload);
        } else if (type == QLatin1String("CK_HANGUP")) {
            const QString token = textForm(frame, "device_token");
            const QString uuid = textForm(frame, "uuid");
            if (token != (session && session->device ? session->device->deviceToken() : QString()))
                return;
            const std::shared_ptr<CallModel> *record = Globals::sip_incoming_calls.find(uuid);
            if (record && *record && (*record)->call)
                (*record)->call->hangup();
        } else if (type == QLatin1String("NEW_MESSAGE_AVAILABLE")) {
            postHome(BusAction::new_message_available);
            postMain(BusAction::new_message_read);
        } else if (type == QLatin1String("MORE_EXTENSIONS 200")) {
            const Json &data = dataOf(frame);
            if (!data.is_string())
                throw JsonReadError("\"data\" is not a text");
            Globals::more_extensions = MoreExtensionsModel::fromJson(parseJson(QByteArray::fromStdString(data)));
            postMain(BusAction::more_extensions_200);
        } else if (type == QLatin1String("CONTACT_STATUS")) {
            if (Globals::more_extensions.items.empty())
                return;
            Globals::more_extensions.updateStatus(dataOf(frame));
            postMain(BusAction::contact_status);
        } else if (type == QLatin1String("ON_AMI_CORESHOWCHANNEL")) {
            SipChannelModel channel = SipChannelModel::fromJson(dataOf(frame));
            std::erase_if(Globals::sip_channels,
                          [&](const SipChannelModel &c) { return c.calleridnum == channel.calleridnum; });
            Globals::sip_channels.push_back(std::move(channel));
        } else if (type == QLatin1String("ON_AMI_CORESHOWCHANNELSCOMPLETE")) {
            postHome(BusAction::on_ami_coreshowchannelscomplete);
            postMain(BusAction::on_ami_coreshowchannelscomplete);
        } else if (type == QLatin1String("AMI_AOR_LIST_COMPLETE")) {
            postHome(BusAction::ami_aor_list_complete);
            postMain(BusAction::ami_aor_list_complete);
        } else if (type == QLatin1String("JOIN 200")) {
            print(QStringLiteral("<= JOIN"));
            const Json &data = dataOf(frame);
            if (!data.is_array())
                throw JsonReadError("\"data\" is not a list");
            for (const Json &record : data)
                jr::object(record, "SIP account");
            for (const Json &record : data) {
                // A PBX hands out accounts of its own only.
                const QString server = jr::textAlways(record, "sip_server");
                if (server != serverHost()) {
                    print(QStringLiteral("<= JOIN: an account of another server is ignored: ") + server);
                    continue;
                }
                if (onAccountOffered)
                    onAccountOffered(record, self);
            }
        } else if (type == QLatin1String("DISJOINED")) {
            const QString hostname = textForm(frame, "hostname");
            // Only the PBX of this channel can drop its own join.
            if (hostname != serverHost())
                return;
            if (const std::shared_ptr<SipJoinModel> *join = Globals::sip_joins.find(hostname))
                detach((*join)->disjoined(), QStringLiteral("disjoined()"));
        }
    } catch (const std::exception &e) {
        print(QStringLiteral("475!!! _OnWSStreamListen ") + QString::fromUtf8(e.what()));
    }
}
