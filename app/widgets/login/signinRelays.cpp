#include "app/widgets/login/signinRelays.h"

#include "app/globals/redact.h"
#include "app/services/accountApi.h"
#include "base/async.h"
#include "base/console.h"
#include "base/endpoints.h"
#include "platform/launcher/url_launcher.h"

#include <QRandomGenerator>

namespace signinRelays {

namespace {

// Apple's identifier of this program's sign-in service.
const QString kAppleServiceId = QStringLiteral("com.lindqar.serviceid");

Json decodedBody(const common::HttpAnswer &answer)
{
    return parseJson(common::bodyText(answer).toUtf8());
}

QString percentEncoded(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

[[noreturn]] void fail(const char *message)
{
    throw Failure(std::string("Exception: ") + message);
}

QString attempts(int attempt)
{
    return QStringLiteral(" attempts ") + QString::number(attempt);
}

QCoro::Task<Json> googleFlow()
{
    const Json start = decodedBody(co_await accountApi::get(Endpoints::googleRelay(QStringLiteral("/auth_url"))));
    const Json &started = jr::object(start, "the relay's answer");
    const QString authUrl = jr::textLenient(started, "authUrl");
    const QString state = jr::textLenient(started, "state");

    // Only a secure web page is handed to the browser: the relay's answer
    // must not be able to start another program through some other scheme.
    const QUrl page(authUrl, QUrl::StrictMode);
    platform::UrlLauncher *launcher = platform::urlLauncher();
    if (!page.isValid() || page.scheme() != QLatin1String("https") || page.host().isEmpty() || !launcher ||
        !launcher->canLaunch(page) || !launcher->launchInBrowser(page))
        fail("Could not launch browser");

    const QUrl poll = Endpoints::googleRelay(QStringLiteral("/get_token?state=") + percentEncoded(state));
    for (int round = 0; round < timing.googleRounds; ++round) {
        co_await sleepFor(timing.interval);
        Json answer = decodedBody(co_await accountApi::get(poll));
        const Json &o = jr::object(answer, "the relay's answer");
        const auto status = o.find("status");
        if (status != o.end() && status->is_string()) {
            if (*status == "ok")
                co_return answer;
            if (*status == "expired")
                fail("Authentication expired");
        }
    }
    fail("Login timed out");
}

} // namespace

QCoro::Task<Json> signInWithGoogleDesktop()
{
    try {
        co_return co_await googleFlow();
    } catch (const Failure &) {
        throw;
    } catch (const std::exception &e) {
        throw Failure(e.what());
    }
}

QString generateStateToken()
{
    // [10^19, 2^64): always 20 digits, about 63 bits that cannot be guessed.
    constexpr quint64 lowest = 10000000000000000000ULL;
    const quint64 value = QRandomGenerator::system()->bounded(lowest, std::numeric_limits<quint64>::max());
    return QString::number(value);
}

QUrl appleAuthorizationUrl(const QString &state)
{
    const QString redirect = Endpoints::appleRelay(QStringLiteral("/callback")).toString(QUrl::FullyEncoded);
    const QString query = QStringLiteral("response_type=code") + QStringLiteral("&response_mode=form_post") +
                          QStringLiteral("&client_id=") + kAppleServiceId + QStringLiteral("&redirect_uri=") +
                          percentEncoded(redirect) + QStringLiteral("&scope=") +
                          percentEncoded(QStringLiteral("name email")) + QStringLiteral("&state=") +
                          percentEncoded(state);
    return Endpoints::appleAuth(QStringLiteral("/auth/authorize?") + query);
}

QCoro::Task<ApplePoll> pollForToken(QString state, std::function<bool()> keepGoing)
{
    ApplePoll result;
    const QUrl url = Endpoints::appleRelay(QStringLiteral("/token?state=") + percentEncoded(state));
    for (int attempt = 0; attempt < timing.appleAttempts; ++attempt) {
        if (keepGoing && !keepGoing()) {
            result.end = ApplePoll::End::abandoned;
            co_return result;
        }
        try {
            const common::HttpAnswer answer = co_await accountApi::get(url);
            const QString status = QString::number(answer.status);
            print(QStringLiteral("✅ 1732: response.statusCode [") + status + QLatin1Char(']'));
            if (answer.status == 200) {
                const Json decoded = decodedBody(answer);
                const Json &o = jr::object(decoded, "the relay's answer");
                // Shown without its password, and with any other secret the relay adds hidden.
                Json shown = o;
                shown.erase("password");
                print(QStringLiteral("✅ json= ") + redact::jsonText(shown));
                print(QStringLiteral("✅ Login complete!") + attempts(attempt));
                if (o.contains("username") && o.contains("password") && o.contains("email")) {
                    print(QStringLiteral("76: Desktop login OK!") + attempts(attempt));
                    result.end = ApplePoll::End::signedIn;
                    result.credentials = {jr::textLenient(o, "username"), jr::textLenient(o, "password")};
                    co_return result;
                }
                print(QStringLiteral("⏳ Waiting for token... [") + status + QLatin1Char(']') + attempts(attempt));
            } else {
                print(QStringLiteral("🔴 1763: response.statusCode != 200!!!") + attempts(attempt));
            }
        } catch (const std::exception &e) {
            print(QStringLiteral("🔴 Polling error: ") + QString::fromUtf8(e.what()) + attempts(attempt));
            result.end = ApplePoll::End::pollingError;
            co_return result;
        }
        co_await sleepFor(timing.interval);
    }
    result.end = ApplePoll::End::timedOut;
    co_return result;
}

} // namespace signinRelays
