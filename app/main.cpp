#include "app/main.h"

#include "app/globals/calls.h"
#include "app/globals/process.h"
#include "app/myApp.h"
#include "app/plugin_registrar.h"
#include "app/services/appStart.h"
#include "app/widgets/uploads/pickerSeams.h"
#include "app/zeph_kit_core/helper/focus_look.h"
#include "app/zeph_kit_core/theme/kit_fonts.h"
#include "base/async.h"
#include "base/console.h"
#include "base/endpoints.h"
#include "base/json_read.h"
#include "base/tls.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace {

// A flag of the app-start answer: exactly true, the number 1 or the text "true".
bool startFlag(const Json &value)
{
    if (value.is_boolean())
        return value.get<bool>();
    if (value.is_number())
        return value.get<double>() == 1.0;
    return value.is_string() && value.get<std::string>() == "true";
}

// The booking page is opened in a web view later: only an https address of
// a named host is taken.
bool isHttpsAddress(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

void applyAppStart(const Json &answer)
{
    if (const Json *v = jr::present(answer, "booking_enabled"))
        Globals::bookingEnabled = startFlag(*v);
    if (const Json *v = jr::present(answer, "booking_useweb"))
        Globals::bookingUseApp = !startFlag(*v);
    else if (const Json *v = jr::present(answer, "booking_useapp"))
        Globals::bookingUseApp = startFlag(*v);
    if (jr::present(answer, "booking_url")) {
        const QString url = jr::textStrict(answer, "booking_url");
        if (isHttpsAddress(url))
            Globals::bookingUrl = url;
        else
            print(QStringLiteral("AppInit booking_url ignored: not an https address"));
    }
    Globals::introTitle = jr::textStrict(answer, "intro_title", Globals::introTitle);
}

QCoro::Task<void> runApp(QPointer<QWidget> view)
{
    try {
        co_await FirebaseStubInitializer::init();
        co_await _loadAppInit();
        Globals::getNetworkInfo();
    } catch (const std::exception &e) {
        print(QStringLiteral("Init error: ") + QString::fromUtf8(e.what()) + QStringLiteral("\n#0 appMain()"));
    }
    if (!view)
        co_return;
    auto *root = new MyApp(view);
    view->layout()->addWidget(root);
    root->show();
}

} // namespace

QCoro::Task<void> FirebaseStubInitializer::init()
{
    print(QStringLiteral("Skipping Firebase initialization on this platform."));
    co_return;
}

QCoro::Task<void> _loadAppInit()
{
    try {
        const std::optional<common::HttpAnswer> answer = co_await appStart::get(appStartUserAgent, appStartTimeout);
        if (!answer) {
            print(QStringLiteral("AppInit timed out"));
            co_return;
        }
        if (answer->status != 200) {
            print(QStringLiteral("AppStart non-200: ") + QString::number(answer->status) + QLatin1Char(' ') +
                  answer->reason);
            co_return;
        }
        const Json decoded = parseJson(answer->body);
        if (!decoded.is_object()) {
            print(QStringLiteral("AppInit unexpected JSON root: ") + QString::fromLatin1(decoded.type_name()));
            co_return;
        }
        applyAppStart(decoded);
    } catch (const std::exception &e) {
        print(QStringLiteral("AppInit error: ") + QString::fromUtf8(e.what()) + QStringLiteral("\n#0 _loadAppInit()"));
    }
}

QWidget *appMain()
{
    auto *view = new QWidget();
    view->setObjectName(QStringLiteral("AppView"));
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);

    // Once the window is up, it takes the focus; the rest of the start does not wait for it.
    QTimer::singleShot(0, view, [view] {
        if (QWidget *window = view->window()) {
            window->raise();
            window->activateWindow();
        }
    });
    detach(runApp(QPointer<QWidget>(view)), QStringLiteral("appMain()"));
    // Closing the window ends the event loop; the calls and registrations end first.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, view, &appShutdown);
    return view;
}

QUORVEL_APP_ENTRY QWidget *quorvelAppEntry(int argc, const char *const *argv)
{
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    // The first page's text needs the kit's fonts; they load while the app
    // start's request is on its way.
    ZKFonts::preloadText();
    ZKFocusLook::install();
    tls::installCaFromEnvironment();
    registerAppServices();
    installUploadPickers();
    return appMain();
}

void appShutdown()
{
    static bool done = false;
    if (done || !QCoreApplication::instance())
        return;
    done = true;
    // Shared with the task: a task still running when the wait ends finds no loop.
    auto loop = std::make_shared<QPointer<QEventLoop>>();
    auto finished = std::make_shared<bool>(false);
    detach(
        [](std::shared_ptr<QPointer<QEventLoop>> loop, std::shared_ptr<bool> finished) -> QCoro::Task<void> {
            co_await Globals::endCallsAndUnregister(shutdownLimit);
            *finished = true;
            if (*loop)
                (*loop)->quit();
        }(loop, finished),
        QStringLiteral("appShutdown()"));
    if (*finished)
        return;
    QEventLoop wait;
    *loop = &wait;
    // Bounded also if the task failed before it could say so.
    QTimer::singleShot(shutdownLimit + std::chrono::milliseconds(500), &wait, &QEventLoop::quit);
    wait.exec();
}
