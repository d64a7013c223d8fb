#pragma once

#include "app/models/signupModel.h"

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>
#include <utility>
#include <vector>

// The rules of the sign-up form and its request "SIGNUP".
namespace signupForm {

// One entry of the "Code" menu: the country's ISO 3166-1 alpha-3 code and
// its calling code; the menu shows "USA +1".
struct DialingCode {
    QString country;
    QString code;
    [[nodiscard]] QString label() const { return country + QLatin1Char(' ') + code; }
};
// The 46 entries, in menu order.
const std::vector<DialingCode> &dialingCodes();
// The code part of a menu label: what follows its blank ("GBR +44" gives "+44").
QString codeOfLabel(const QString &label);

// A user name or e-mail address as it is sent: trimmed, lower-cased, without any blank.
QString normalized(const QString &typed);
// False when the address has no "@", or when the text between its first "@"
// and the next "@" (or its end) is shorter than 4 characters.
bool domainAccepted(const QString &address);
// First and last name from the full name as typed.
std::pair<QString, QString> splitFullName(const QString &fullName);

// The account the server created.
struct Account {
    QString email;
    QString username;
    QString password;
};
struct SignupResult {
    std::optional<Account> account; // none: refused or failed
    QString errorLine;              // the server's "message", or empty
};
// Sends "SIGNUP" with the record, without a session. A request that has no
// whole answer within common::accountTimeout counts as failed.
[[nodiscard]] QCoro::Task<SignupResult> fetchSignup(SignupModel model);

} // namespace signupForm
