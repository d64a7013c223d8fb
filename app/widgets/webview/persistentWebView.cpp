/*
 * Stacks a progress view, a missing-runtime view and either the embedded web view or a plain label
 * with the address, and shows one at a time. The constructor makes them and hands the address to
 * the web view; the first show event queues the runtime check, which picks the view to display,
 * and retry() runs that check again. The buttons lie outside the stack's layout, so they are
 * placed by hand on each resize and raised after a switch to stay on top. The last reported
 * address is remembered for opening the page in an external browser.
 */
#include "app/widgets/webview/persistentWebView.h"

#include "app/globals/bus.h"
#include "app/globals/bus_actions.h"
#include "app/globals/bus_message.h"
#include "app/globals/process.h"
#include "app/ui/components/floatingButton.h"
#include "app/ui/snackBar.h"
#include "base/console.h"
#include "platform/launcher/url_launcher.h"
#include "platform/webview/web_view.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedLayout>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr char32_t fullscreenGlyph = 0xe5d0;
constexpr int buttonGap = 10;
constexpr int rightInset = 8;
constexpr int bottomInset = 12;

// Equal stretches above and below keep the content in the middle. fill may create its widgets with
// another parent: adding them to the column moves them into the box.
QWidget *centred(QWidget *parent, const std::function<void(QVBoxLayout *)> &fill)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->addStretch();
    fill(column);
    column->addStretch();
    return box;
}

// QUrl keeps schemes in lower case, so "HTTPS" passes too, while file and mailto addresses do not.
bool webAddress(const QUrl &url)
{
    return url.isValid() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}

} // namespace

// _url is declared before _currentUrl, so the latter is made from the filled member and not from
// the parameter that was moved away.
PersistentWebView::PersistentWebView(QString url, QWidget *parent)
    : QWidget(parent), _url(std::move(url)), _currentUrl(_url)
{
    setObjectName(QStringLiteral("PersistentWebView"));
    _stack = new QStackedLayout(this);
    _stack->setContentsMargins(0, 0, 0, 0);

    _checking = centred(this, [this](QVBoxLayout *column) {
        auto *busy = new QProgressBar(this);
        busy->setRange(0, 0);
        busy->setTextVisible(false);
        busy->setFixedWidth(160);
        column->addWidget(busy, 0, Qt::AlignHCenter);
    });
    _stack->addWidget(_checking);

    // The missing-runtime view.
    _missing = centred(this, [this](QVBoxLayout *column) {
        auto *text = new QLabel(tr("Microsoft Edge WebView2 Runtime is not installed."), this);
        text->setAlignment(Qt::AlignCenter);
        column->addWidget(text);
        column->addSpacing(8);
        auto *retryButton = new QPushButton(tr("Retry"), this);
        retryButton->setObjectName(QStringLiteral("retry"));
        connect(retryButton, &QPushButton::clicked, this, &PersistentWebView::retry);
        column->addWidget(retryButton, 0, Qt::AlignHCenter);
    });
    _missing->setObjectName(QStringLiteral("webViewMissing"));
    _stack->addWidget(_missing);

    if (platform::WebViewFactory *factory = platform::webViewFactory()) {
        // Made now, started by the engine only once it is shown after the check.
        _view = factory->create(this);
        _view->decidePermission = [](const QUrl &origin) { return grantsPermission(origin); };
        QPointer<PersistentWebView> self(this);
        _view->takeNewWindow = [self](const QUrl &address) {
            // The QPointer covers a call that comes after the page is gone. An empty address is
            // declined, as there is nothing to load.
            if (!self || address.isEmpty())
                return false;
            // Loaded in this same view, once the engine is done asking.
            QTimer::singleShot(0, self, [self, address] {
                if (self && self->_view)
                    self->_load(address);
            });
            return true;
        };
        // An empty report is ignored, so the last real address stays available to the "Detach"
        // button.
        connect(_view, &platform::WebView::addressReported, this, [this](const QUrl &address) {
            if (!address.isEmpty())
                _currentUrl = address;
        });
        // A failed load ends the busy look just as a finished one does; otherwise it would stay
        // over the view.
        connect(_view, &platform::WebView::loadFailed, this, [this](const QString &type, const QString &description) {
            print(QStringLiteral("Web error: ") + type + QLatin1Char(' ') + description);
            _loading.reset();
        });
        connect(_view, &platform::WebView::loadEnded, this, [this] { _loading.reset(); });
        _stack->addWidget(_view);
        _load(QUrl(_url));
    } else {
        // Without a registered web view the page shows its address as plain text, and _view stays
        // null.
        _unregistered = centred(this, [this](QVBoxLayout *column) {
            auto *label = new QLabel(_url, this);
            label->setTextFormat(Qt::PlainText);
            label->setAlignment(Qt::AlignCenter);
            column->addWidget(label);
        });
        _stack->addWidget(_unregistered);
    }
    _stack->setCurrentWidget(_checking);

    _buttons = new QWidget(this);
    auto *row = new QHBoxLayout(_buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(buttonGap);
    // Only the page with the booking address gets a way back; the button posts a message on the
    // app's home stream and does not touch this page.
    if (_url == Globals::bookingUrl) {
        row->addWidget(new FloatingButton(PhoneGlyph::arrowBack, tr("Back to Bookings"), [] {
            Globals::app().homeStreamController.post(busMessage(BusAction::show_booking));
        }));
    }
    row->addWidget(new FloatingButton(fullscreenGlyph, tr("Detach"), [this] { _detachToExternalBrowser(); }));
    _buttons->adjustSize();
    _buttons->raise();
}

platform::WebView *PersistentWebView::webView() const
{
    return _view;
}

QStringList PersistentWebView::trustedHosts()
{
    // Three hotel and travel booking sites and a sign-in provider's accounts
    // pages; the defaults are placeholders like the other addresses.
    static const QStringList defaults{
        QStringLiteral("hotels.quorvel.invalid"),   QStringLiteral("www.hotels.quorvel.invalid"),
        QStringLiteral("travel.quorvel.invalid"),   QStringLiteral("www.travel.quorvel.invalid"),
        QStringLiteral("stays.quorvel.invalid"),    QStringLiteral("www.stays.quorvel.invalid"),
        QStringLiteral("accounts.quorvel.invalid"), QStringLiteral("www.accounts.quorvel.invalid"),
    };
    // A filled setting replaces the defaults and does not add to them. " B.test, ,c.test" gives
    // "b.test" and "c.test"; an unset variable, or one holding only commas and spaces, gives the
    // defaults.
    QStringList hosts;
    for (const QString &host : qEnvironmentVariable("QUORVEL_TRUSTED_WEB_HOSTS").split(QLatin1Char(','))) {
        if (!host.trimmed().isEmpty())
            hosts.append(host.trimmed().toLower());
    }
    return hosts.isEmpty() ? defaults : hosts;
}

bool PersistentWebView::_trustedHost(const QString &host)
{
    // The added "." limits the suffix match to whole labels: with "b.test" in the list, "a.b.test"
    // matches and "ab.test" does not. An empty host, as in most file addresses, is refused at
    // once.
    const QString h = host.toLower();
    if (h.isEmpty())
        return false;
    for (const QString &trusted : trustedHosts()) {
        if (h == trusted || h.endsWith(QLatin1Char('.') + trusted))
            return true;
    }
    return false;
}

bool PersistentWebView::grantsPermission(const QUrl &origin)
{
    // Scheme and host decide; port and path play no part. The same host over http is refused.
    return origin.scheme() == QLatin1String("https") && _trustedHost(origin.host());
}

void PersistentWebView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The check is queued on the first show only; coming back to the page later leaves the chosen
    // view and its content as they are.
    if (!_checkStarted) {
        _checkStarted = true;
        // On the next turn, so that the progress indicator is drawn first.
        QTimer::singleShot(0, this, [this] { _ensureWindowsRuntimeAndEnv(); });
    }
}

void PersistentWebView::_ensureWindowsRuntimeAndEnv()
{
    platform::WebViewFactory *factory = platform::webViewFactory();
    // With no web view there is no runtime to look for, so the state becomes ready and the label
    // with the address is shown.
    if (!factory || !_view) {
        _runtime = Runtime::ready;
        _stack->setCurrentWidget(_unregistered ? _unregistered : _checking);
        return;
    }
    const QString folder =
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(QStringLiteral("WebView2"));
    // The environment is prepared only when a runtime version was found. A failure of either step
    // leads to the same view with "Retry".
    const bool ready = factory->runtimeVersion().has_value() && factory->prepareEnvironment(folder);
    _runtime = ready ? Runtime::ready : Runtime::missing;
    _stack->setCurrentWidget(ready ? static_cast<QWidget *>(_view) : _missing);
    _buttons->raise();
}

// Only the check is repeated: the web view and the address it was given are kept. The check is
// queued so that the progress view can be drawn before it runs.
void PersistentWebView::retry()
{
    _runtime = Runtime::checking;
    _stack->setCurrentWidget(_checking);
    _buttons->raise();
    QTimer::singleShot(0, this, [this] { _ensureWindowsRuntimeAndEnv(); });
}

void PersistentWebView::_detachToExternalBrowser()
{
    // This is the address last reported by the view, so a user who has followed links gets the
    // current page and not the first one.
    const QUrl address = _currentUrl;
    platform::UrlLauncher *launcher = platform::urlLauncher();
    // Only a web address leaves the app: a file or another scheme is not handed on.
    if (!webAddress(address) || !launcher || !launcher->launchInBrowser(address)) {
        // A refused address, an absent launcher and a failed launch end in the same message, which
        // is left out while the page is hidden.
        if (isVisible())
            SnackBar::show(this, tr("Could not open in external browser"));
    }
}

void PersistentWebView::_load(const QUrl &address)
{
    // The page stays usable while it loads: what has come is already there.
    // The dots show from the view's first frame: until the page paints, the
    // view is blank, and a quick load is no reason to hide that it is busy.
    _loading = std::make_unique<ZKBusyScope>(_view, ZKBusyCover::Input::kept, std::chrono::milliseconds(0));
    // The busy scope is in place before the load starts, so a view that reports the end during
    // this very call still finds it to clear.
    _view->load(address);
}

void PersistentWebView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeButtons();
}

void PersistentWebView::placeButtons()
{
    // Measured from the lower right corner: in a page of 800 by 600, buttons of 200 by 50 land at
    // x = 800 - 8 - 200 = 592 and y = 600 - 12 - 50 = 538.
    const QSize size = _buttons->sizeHint();
    _buttons->setGeometry(width() - rightInset - size.width(), height() - bottomInset - size.height(), size.width(),
                          size.height());
    _buttons->raise();
}
