#include "sim/pbx/demo_chat.h"

#include "sim/core/simulator.h"
#include "sim/pbx/pbx_chat.h"
#include "sim/pbx/pbx_server.h"

#include <QTimer>

namespace sim::demoChat {

namespace {

// A message from Alice to user, stored and announced as "NEW_MESSAGE" would.
void aliceSays(PbxServer &pbx, const QString &user, const QString &text)
{
    const Json message =
        pbx::storeMessage(pbx, Json{{"from", ss(alice)}, {"to", ss(user)}, {"message", ss(text)}, {"attachment", ""}});
    if (pbx.onNewMessage)
        pbx.onNewMessage(message);
}

} // namespace

void install(PbxServer &pbx, const QString &user)
{
    pbx.contacts = {Json{{"username", ss(alice)}, {"name", "Alice"}, {"photo", ""}, {"info", "1001"}},
                    Json{{"username", "bob"}, {"name", "Bob"}, {"photo", ""}, {"info", "1002"}}};

    // She answers what is sent to her, a moment later.
    PbxServer *p = &pbx;
    pbx.onNewMessage = [p, user, announce = pbx.onNewMessage](const Json &message) {
        if (announce)
            announce(message);
        if (message.value("to", std::string()) != ss(alice) || message.value("from", std::string()) != ss(user))
            return;
        QTimer::singleShot(1000, [p, user] {
            aliceSays(*p, user, QStringLiteral("Thanks, got it! Call me on 1001 whenever you like."));
        });
    };

    // Her greeting waits in the inbox.
    aliceSays(pbx, user, QStringLiteral("Hi, I'm Alice! Write me here, or call me on 1001: I answer."));
}

} // namespace sim::demoChat
