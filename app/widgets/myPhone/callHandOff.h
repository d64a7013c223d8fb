#pragma once

#include "app/models/myPhone/extensionModel.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

class SipModel;

// Where the directory, search, contacts and call-records pages hand a call
// over to the SIP side: the pages decide whom to call, the SIP accounts
// place the call. Each call returns once the SIP side has taken it.
namespace callHandOff {

// A number typed or picked (Globals::doDial).
[[nodiscard]] QCoro::Task<void> dial(QString number, bool video);
// An audio call to an extension on an account (Globals::doDialExtension).
[[nodiscard]] QCoro::Task<void> dialExtension(std::shared_ptr<SipModel> sip, ExtensionModel exten);
// A call back from a call record (SipModel::startDialout on the account).
[[nodiscard]] QCoro::Task<void> callBack(std::shared_ptr<SipModel> sip, ExtensionModel exten, bool video);

// What the SIP side is asked, as one text each: "dial <number> video|audio",
// "extension <server>/<auth user> <number>", "callback <server>/<auth user>
// <number> video|audio". Set, it takes the call instead of the SIP side.
inline std::function<void(const QString &request)> interceptor;

} // namespace callHandOff
