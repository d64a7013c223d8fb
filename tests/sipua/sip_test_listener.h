/*
 * Stores the agent's callbacks twice: as text in one list shared by all kinds, and as full events
 * in a list for each kind. Tests compare the text or look up an event for its details, and the
 * queries leave the lists as they are. The agent is given a plain pointer, so the listener has to
 * be removed from it before it is destroyed. Assigning a new listener clears the record.
 */
#pragma once

#include "platform/sip/user_agent.h"

#include <QList>
#include <QStringList>

// Records an agent's events as short texts ("registration REGISTERED 200",
// "transport DISCONNECTED", "message sip:…: body", "call PROGRESS remote")
// and keeps the last ones.
struct RecordingListener final : platform::sip::Listener {
    // Shows the order of events across kinds, which the separate lists below cannot.
    QStringList events;
    QList<platform::sip::RegistrationStateEvent> registrations;
    QList<platform::sip::TransportStateEvent> transports;
    QList<platform::sip::MessageEvent> messages;
    // Each entry holds its CallPtr, so calls can be told apart by pointer after they ended.
    QList<std::pair<platform::sip::CallPtr, platform::sip::CallStateEvent>> calls;

    void callStateChanged(const platform::sip::CallPtr &call, const platform::sip::CallStateEvent &e) override
    {
        calls.append({call, e});
        events << QStringLiteral("call %1 %2")
                      .arg(platform::sip::stateName(e.state), platform::sip::originatorName(e.originator));
    }
    // "STATE originator" of every event of one call, in order.
    [[nodiscard]] QStringList statesOf(const platform::sip::CallPtr &call) const
    {
        QStringList out;
        for (const auto &[c, e] : calls) {
            if (c == call)
                out << platform::sip::stateName(e.state) + QLatin1Char(' ') +
                           platform::sip::originatorName(e.originator);
        }
        return out;
    }
    // The last event of a call in that state; a default event when none came.
    [[nodiscard]] platform::sip::CallStateEvent last(const platform::sip::CallPtr &call,
                                                     platform::sip::CallState state) const
    {
        // Runs through to the end, so a later event replaces an earlier one: after two HOLDs the
        // second is returned.
        platform::sip::CallStateEvent found;
        for (const auto &[c, e] : calls) {
            if (c == call && e.state == state)
                found = e;
        }
        return found;
    }
    // Tells a state that was not reached from the default event that last() returns for it.
    [[nodiscard]] bool hasCallState(const platform::sip::CallPtr &call, platform::sip::CallState state) const
    {
        for (const auto &[c, e] : calls) {
            if (c == call && e.state == state)
                return true;
        }
        return false;
    }
    // The first call the agent told of.
    [[nodiscard]] platform::sip::CallPtr firstCall() const { return calls.isEmpty() ? nullptr : calls.first().first; }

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
    // Compares whole texts, so "registration REGISTERED" alone does not match "registration
    // REGISTERED 200".
    [[nodiscard]] int count(const QString &event) const { return static_cast<int>(events.count(event)); }
    // Asks about the whole history, not the present: it stays true after the agent has left that
    // state.
    [[nodiscard]] bool has(platform::sip::RegistrationState s) const
    {
        for (const auto &r : registrations) {
            if (r.state == s)
                return true;
        }
        return false;
    }
    // Also used the other way round, to show that the connection did not drop at any time.
    [[nodiscard]] bool hasTransport(platform::sip::TransportState s) const
    {
        for (const auto &t : transports) {
            if (t.state == s)
                return true;
        }
        return false;
    }
};
