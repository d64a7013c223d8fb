#pragma once

#include "app/globals/session.h"

#include <QtGlobal>

// The session a piece of work started in. The work may span awaits; after
// each one it goes on only while that session lasts, so that an answer for
// a user who signed out never lands in the next user's state.
//
//     const SessionGuard session("join()");
//     co_await ...;
//     if (session.ended())
//         co_return;
class SessionGuard final {
public:
    // step names the work in the line that ended() prints.
    explicit SessionGuard(const char *step) : _step(step), _generation(Globals::sessionGeneration) {}

    // True, after printing "<step>: the session ended meanwhile, its answer is
    // dropped", when the session ended or changed since the guard was made.
    [[nodiscard]] bool ended() const;
    // As ended(), without the line: for a check whose outcome is reported otherwise.
    [[nodiscard]] bool changed() const { return Globals::sessionChangedSince(_generation); }
    [[nodiscard]] quint64 generation() const { return _generation; }

private:
    const char *_step;
    quint64 _generation;
};
