#pragma once

#include "base/ordered_map.h"
#include "platform/audio/tone_player.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>

class AttendedTransferModel;
class CallModel;
class CKIncomingCall;
class ExtensionModel;
class SipModel;

// What a dial request came to (Globals::dialRequest).
enum class DialOutcome {
    nothing,     // no number
    emergency,   // the emergency number: the caller shows the emergency sheet
    extension,   // a reachable extension of the PBX, dialled audio only
    unavailable, // an extension of the PBX that cannot take a call now: nothing dialled
    chat,        // an unavailable extension that answers by chat: the chat opens
    number,      // any other number, dialled as typed (Globals::doDial)
};

// SIP calls: the call maps, the dial operations and the tones.
namespace Globals {

// Outgoing calls by uuid, incoming ones by SIP Call-ID, the bridge's calls
// by uuid (nothing adds to these on this platform), and pending attended
// transfers by the target's number.
extern OrderedMap<QString, std::shared_ptr<CallModel>> &outgoingCalls;
extern OrderedMap<QString, std::shared_ptr<CallModel>> &sip_incoming_calls;
extern OrderedMap<QString, std::shared_ptr<CKIncomingCall>> &ck_incoming_calls;
extern OrderedMap<QString, AttendedTransferModel> &attendedTransfers;

inline const QString emergencyNumber = QStringLiteral("911");

// Dials a typed number on the selected account: "+", "(" and ")" and the
// outer blanks go; the directory page, then the selected join's PBX, else
// a bare record gives the extension. The new record, or none when nothing
// was dialled (errors are printed and give none).
[[nodiscard]] QCoro::Task<std::shared_ptr<CallModel>> doDial(QString number, bool hasVideo);
// A dial asked for on the home stream (the key pad, the search page):
// the directory page hears it on the extensions stream while it is there
// (for the emergency sheet) and hands it to dialRequest; without the
// page it goes to dialRequest here.
void requestDial(const QString &number, bool hasVideo);
// The dial requests of the key pad, the search page and the directory:
// the selected join's PBX says whether the number is one of its
// extensions (dialled as dialExtension says), else the number is dialled
// as doDial does; the emergency number dials nothing here.
[[nodiscard]] QCoro::Task<DialOutcome> dialRequest(QString number, bool hasVideo);
// A directory extension picked by the user: the emergency number, a
// reachable extension (audio only), or an unavailable one.
[[nodiscard]] QCoro::Task<DialOutcome> dialExtension(ExtensionModel extension);
// As doDial, audio only, for the target of an attended transfer of the
// call whose window has uuid.
[[nodiscard]] QCoro::Task<std::shared_ptr<CallModel>> doDialTransfer(QString number, QString uuid);
// Dials a directory extension on sip, audio only, unless it is on hold.
[[nodiscard]] QCoro::Task<void> doDialExtension(std::shared_ptr<SipModel> sip, ExtensionModel extension);
// The number as doDial dials it.
[[nodiscard]] QString normalizeNumber(const QString &number);
// The app's close: every call of every account ends (BYE, CANCEL or a
// refusal, as its state asks) and every registered account unregisters;
// done when the registrar has answered them all, at most after limit.
[[nodiscard]] QCoro::Task<void> endCallsAndUnregister(std::chrono::milliseconds limit);

// The central API's "GET_INCOMING_CALL_INFO": the record on status 200,
// else none; reading failures and transport errors reach the caller.
[[nodiscard]] QCoro::Task<std::shared_ptr<CallModel>> httpGetIncomingCallInfo(QString uuid);

// The two tone players, made when first used; each plays once, no loop.
platform::TonePlayer &playerRingTone();
platform::TonePlayer &playerMessageTone();
void playRingToneIfNeeded();
void stopRingtoneIfNeeded();
void playMessageToneIfNeeded();

} // namespace Globals
