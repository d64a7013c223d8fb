#pragma once

#include "platform/sip/user_agent.h"

#include <QList>
#include <QStringList>

// Records an agent's events as short texts ("registration REGISTERED 200",
// "transport DISCONNECTED", "message sip:…: body") and keeps the last ones.
struct RecordingListener final : platform::sip::Listener {
    QStringList events;
    QList<platform::sip::RegistrationStateEvent> registrations;
    QList<platform::sip::TransportStateEvent> transports;
    QList<platform::sip::MessageEvent> messages;

    void registrationStateChanged(const platform::sip::RegistrationStateEvent &e) override
    {
        registrations << e;
        events << QStringLiteral("registration %1 %2").arg(platform::sip::stateName(e.state)).arg(e.statusCode);
    }
    void transportStateChanged(const platform::sip::TransportStateEvent &e) override
    {
        transports << e;
        events << QStringLiteral("transport ") + platform::sip::stateName(e.state);
    }
    void onNewMessage(const platform::sip::MessageEvent &m) override
    {
        messages << m;
        events << QStringLiteral("message ") + m.toString();
    }
    [[nodiscard]] int count(const QString &event) const { return static_cast<int>(events.count(event)); }
    [[nodiscard]] bool has(platform::sip::RegistrationState s) const
    {
        for (const auto &r : registrations) {
            if (r.state == s)
                return true;
        }
        return false;
    }
    [[nodiscard]] bool hasTransport(platform::sip::TransportState s) const
    {
        for (const auto &t : transports) {
            if (t.state == s)
                return true;
        }
        return false;
    }
};
