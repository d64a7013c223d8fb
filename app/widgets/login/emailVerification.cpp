#include "app/widgets/login/emailVerification.h"

#include "app/services/accountApi.h"
#include "base/endpoints.h"

namespace emailVerification {

QString sorryText()
{
    return QStringLiteral("433: Sorry. Please try again later.");
}

QString otherStatusText()
{
    // The subject is opened with a quote that the text never closes: support
    // desks search for the text exactly as it has always been shown.
    return QStringLiteral("Please ensure the email address is valid, then try again. If the issue persists, "
                          "contact support with the subject \"400: Email Verification Error.");
}

QString failedText()
{
    return QStringLiteral("Please ensure the email address entered is valid and try again. If the issue persists, "
                          "contact support with the subject line: '400: Email Verification Error'.");
}

QCoro::Task<EmailVerificationAnswer> request(QString address, QString code, int verifyState)
{
    Json data = Json::object();
    data["emailaddress"] = ss(address);
    data["verify_type"] = "email";
    data["verify_data"] = ss(code);
    data["verify_state"] = verifyState;
    Json body = Json::object();
    body["action"] = "VERIFY_EMAIL";
    body["data"] = std::move(data);

    EmailVerificationAnswer result;
    common::HttpAnswer answer;
    Json decoded;
    try {
        answer = co_await accountApi::post(std::move(body));
        // The body is read before the status: a page that is no JSON fails whatever the status.
        if (!answer.body.isEmpty())
            decoded = parseJson(answer.body);
    } catch (const std::exception &) {
        result.message = failedText();
        co_return result;
    }

    if (answer.status == 200) {
        result.outcome = verifyState == checkCode ? EmailVerificationAnswer::Outcome::verified
                                                  : EmailVerificationAnswer::Outcome::codeSent;
    } else if (answer.status == 500) {
        const bool hasMessage = decoded.is_object() && decoded.contains("message");
        result.message = hasMessage ? jr::toText(decoded["message"]) : sorryText();
    } else {
        result.message = otherStatusText();
    }
    co_return result;
}

} // namespace emailVerification
