#include "app/widgets/login/signupForm.h"

#include "app/services/accountApi.h"
#include "base/console.h"
#include "base/endpoints.h"

#include <QRegularExpression>

namespace signupForm {

const std::vector<DialingCode> &dialingCodes()
{
    static const std::vector<DialingCode> codes = [] {
        static const char *const table[][2] = {
            {"ARE", "+971"}, {"ARG", "+54"},  {"AUS", "+61"},  {"AUT", "+43"},  {"BEL", "+32"},  {"BRA", "+55"},
            {"CAN", "+1"},   {"CHE", "+41"},  {"CHL", "+56"},  {"CHN", "+86"},  {"COL", "+57"},  {"DEU", "+49"},
            {"DNK", "+45"},  {"EGY", "+20"},  {"ESP", "+34"},  {"FIN", "+358"}, {"FRA", "+33"},  {"GBR", "+44"},
            {"GRC", "+30"},  {"IDN", "+62"},  {"IND", "+91"},  {"IRL", "+353"}, {"ISR", "+972"}, {"ITA", "+39"},
            {"JPN", "+81"},  {"KEN", "+254"}, {"KOR", "+82"},  {"MEX", "+52"},  {"MYS", "+60"},  {"NGA", "+234"},
            {"NLD", "+31"},  {"NOR", "+47"},  {"NZL", "+64"},  {"PAK", "+92"},  {"PER", "+51"},  {"PHL", "+63"},
            {"POL", "+48"},  {"PRT", "+351"}, {"SAU", "+966"}, {"SGP", "+65"},  {"SWE", "+46"},  {"THA", "+66"},
            {"TUR", "+90"},  {"USA", "+1"},   {"VNM", "+84"},  {"ZAF", "+27"},
        };
        std::vector<DialingCode> out;
        for (const auto &row : table)
            out.push_back({QString::fromLatin1(row[0]), QString::fromLatin1(row[1])});
        return out;
    }();
    return codes;
}

QString codeOfLabel(const QString &label)
{
    const qsizetype blank = label.indexOf(QLatin1Char(' '));
    return blank < 0 ? QString() : label.mid(blank + 1);
}

QString normalized(const QString &typed)
{
    static const QRegularExpression blanks(QStringLiteral("\\s"));
    return typed.trimmed().toLower().remove(blanks);
}

bool domainAccepted(const QString &address)
{
    const qsizetype at = address.indexOf(QLatin1Char('@'));
    if (at < 0)
        return false;
    qsizetype end = address.indexOf(QLatin1Char('@'), at + 1);
    if (end < 0)
        end = address.size();
    return end - at - 1 >= 4;
}

std::pair<QString, QString> splitFullName(const QString &fullName)
{
    const QString name = fullName.trimmed();
    const QStringList pieces = name.split(QLatin1Char(' '));
    if (pieces.size() < 2)
        return {name, QString()};
    const QString first = pieces.first();
    QString rest = name;
    rest.remove(rest.indexOf(first), first.size());
    return {first, rest.trimmed()};
}

QCoro::Task<SignupResult> fetchSignup(SignupModel model)
{
    SignupResult result;
    Json body = Json::object();
    body["action"] = "SIGNUP";
    body["data"] = model.toJson();
    try {
        const common::HttpAnswer answer = co_await accountApi::post(std::move(body));
        if (answer.body.isEmpty())
            co_return result;
        const Json decoded = parseJson(answer.body);
        const Json &o = jr::object(decoded, "the sign-up answer");
        if (answer.status == 200) {
            if (o.contains("username"))
                result.account = Account{model.email, jr::textLenient(o, "username"), model.password};
        } else if (o.contains("message")) {
            result.errorLine = jr::toText(o["message"]);
        }
    } catch (const std::exception &e) {
        print(QStringLiteral("Request failed: ") + QString::fromUtf8(e.what()));
    }
    co_return result;
}

} // namespace signupForm
