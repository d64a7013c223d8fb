#pragma once

#include "app/globals/broadcast_stream.h"
#include "base/console.h"
#include "sim/core/simulator.h"
#include "sim/pbx/pbx_server.h"

#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace platform {
class Preferences;
class FakePreferences;
} // namespace platform

namespace jointest {

// A simulator with two PBX servers on random loopback addresses of 127.0.0.0/8
// and one free PBX port, a signed-in session of the user "ann" (known to the
// simulator's central API), the app's
// settings pointed at it and its CA trusted; the app's joins, accounts and
// selection empty, its preferences in memory; the console captured and the
// home and main streams recorded. Stops everything when it goes.
class PbxFixture final {
public:
    // Starts from a fresh process state (Globals::resetForTests()); what a
    // test sets after this holds for its scenario.
    PbxFixture();
    ~PbxFixture();

    // False when no free pair of addresses and port was found.
    bool start();

    // What a test must not leave behind: a secret on the console or in the
    // log, a request a PBX refused. Empty when there is none.
    [[nodiscard]] QString problems() const;

    // The preferences the app uses from now on (in memory at first).
    void usePreferences(std::unique_ptr<platform::Preferences> prefs);
    [[nodiscard]] platform::FakePreferences &fake();

    // A loopback address on which nothing listens.
    QString unusedHost() const;
    // The two SIP accounts PBX `pbx` hands out (extensions first and first + 1).
    static Json accounts(const QString &host, int first, int count = 2);

    // Every text a test must never find on the console or in a plain file.
    QStringList secrets() const;

    console::Capture console;
    QStringList home;
    QStringList main;

    std::unique_ptr<sim::Simulator> sim;
    sim::PbxServer *a = nullptr;
    sim::PbxServer *b = nullptr;
    quint16 port = 0;

private:
    QTemporaryDir _state;
    std::unique_ptr<platform::Preferences> _prefs;
    BroadcastStream::Subscription _home;
    BroadcastStream::Subscription _main;
};

// The extensions of Globals::sips whose server is host, in list order.
QStringList accountsOf(const QString &host);
// The actions of bus messages.
QStringList actions(const QStringList &messages);

} // namespace jointest
