#include "app/widgets/myPhone/callHandOff.h"

#include "app/models/sip/sipModel.h"
#include "base/console.h"

namespace callHandOff {

namespace {

QString mode(bool video)
{
    return video ? QStringLiteral("video") : QStringLiteral("audio");
}

QString account(const std::shared_ptr<SipModel> &sip)
{
    return sip ? sip->sip_server + QLatin1Char('/') + sip->auth_user : QStringLiteral("-");
}

// The SIP accounts cannot place calls yet: the request is only reported.
void take(const QString &request)
{
    if (interceptor) {
        interceptor(request);
        return;
    }
    print(QStringLiteral("No SIP call placed: ") + request);
}

} // namespace

QCoro::Task<void> dial(QString number, bool video)
{
    take(QStringLiteral("dial ") + number + QLatin1Char(' ') + mode(video));
    co_return;
}

QCoro::Task<void> dialExtension(std::shared_ptr<SipModel> sip, ExtensionModel exten)
{
    take(QStringLiteral("extension ") + account(sip) + QLatin1Char(' ') + exten.number);
    co_return;
}

QCoro::Task<void> callBack(std::shared_ptr<SipModel> sip, ExtensionModel exten, bool video)
{
    take(QStringLiteral("callback ") + account(sip) + QLatin1Char(' ') + exten.number + QLatin1Char(' ') +
         mode(video));
    co_return;
}

} // namespace callHandOff
