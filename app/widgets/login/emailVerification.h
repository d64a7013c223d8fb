#pragma once

#include <QString>

#include <QCoro/QCoroTask>

// The account action "VERIFY_EMAIL" and its answer, as every page that
// verifies an e-mail address sends and reads it (the sign-in page's
// verification view and the e-mail verification page).
struct EmailVerificationAnswer {
    enum class Outcome {
        verified, // 200 to a check of a code
        codeSent, // 200 to a request for a code
        refused,  // everything else; message is the text to show
    };
    Outcome outcome = Outcome::refused;
    QString message;
};

namespace emailVerification {

inline constexpr int sendCode = 0;
inline constexpr int checkCode = 1;

// The texts shown for a refusal without a reason of its own.
QString sorryText();       // a 500 without "message"
QString otherStatusText(); // any status but 200 and 500
QString failedText();      // no answer, or an answer that is not JSON

// Sends {"action":"VERIFY_EMAIL","data":{"emailaddress","verify_type":"email",
// "verify_data": code,"verify_state": verifyState}} to the account service,
// without a session, and reads the answer. A request that has no whole
// answer within common::accountTimeout counts as failed.
[[nodiscard]] QCoro::Task<EmailVerificationAnswer> request(QString address, QString code, int verifyState);

} // namespace emailVerification
