// One client of the end-to-end call tests: the real program (the platform
// layers the host registers, the app root in a window, offscreen) in a
// process of its own, driven by the test through its standard input.
//
// Input, one command a line: "<id> <command> <arguments…>"
//   login <user> <password>   signs in through the sign-in page
//   tap <number>              taps the directory tile of an extension
//   press <title> [<n>]       taps a button of call window n (default 0)
//   post <stream> <text>      posts text on the "home" or "main" stream
//   click <text>              clicks the visible button, text or widget showing
//                             text (or so named) as a person would
//   fill <field>|<text>       types text into the visible field of that
//                             placeholder or object name
//   webshot                   the visible web page's address and the share of
//                             its pixels on the screen in the demo page's blue
//   state                     reports what the client shows: its accounts, its
//                             call windows (state, buttons, flags, the tone
//                             heard, the renderers' frames), the directory's
//                             tile colours, the channels the PBX reported,
//                             the media alive and the telephone-events received,
//                             the visible texts and the window's native id
//   quit                      ends the program
// Output, one line each: "@e2e <id> <json>" answers a command ({"ok": true},
// {"error": "…"} or the state); "@e2e bus <stream> <text>" reports every
// message of the main and home streams as it is delivered. The app's console
// goes to standard error, so that standard output carries nothing else.
#include "app/globals/globals.h"
#include "app/globals/wssclient.h"
#include "app/homePage.h"
#include "app/main.h"
#include "app/models/myPhone/extensionModel.h"
#include "app/models/myPhone/sipChannelModel.h"
#include "app/models/sip/sipModel.h"
#include "app/plugin_registrar.h"
#include "app/widgets/myPhone/callScreenWidget.h"
#include "app/widgets/myPhone/extensionTileGrid.h"
#include "app/zeph_kit_core/components/buttons/zk_buttons.h"
#include "app/zeph_kit_core/components/custom_texts.h"
#include "base/async.h"
#include "base/console.h"
#include "base/json_read.h"
#include "base/tls.h"
#include "platform/webview/web_view.h"
#include "tests/calle2e/e2eProbes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSocketNotifier>
#include <QTest>
#include <QWindow>

#include <cstdio>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

void writeOut(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// A click where a person's lands: on the deepest child under the point.
void click(QWidget *widget, QPoint at)
{
    QWidget *target = widget->childAt(at);
    if (!target)
        target = widget;
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->mapFrom(widget, at));
}

// The text a widget shows, "" for one that shows none (or hides what is typed).
QString shownText(const QWidget *w)
{
    if (const auto *label = qobject_cast<const QLabel *>(w))
        return label->text();
    if (const auto *button = qobject_cast<const QAbstractButton *>(w))
        return button->text();
    if (const auto *text = qobject_cast<const BaseText *>(w))
        return text->text();
    if (const auto *button = qobject_cast<const ButtonType1 *>(w))
        return button->title();
    if (const auto *edit = qobject_cast<const QLineEdit *>(w))
        return edit->echoMode() == QLineEdit::Normal ? edit->text() : QString();
    return {};
}

// Every visible widget of the app's windows, in tree order.
QList<QWidget *> visibleWidgets()
{
    QList<QWidget *> out;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        out.append(top);
        for (QWidget *w : top->findChildren<QWidget *>())
            if (w->isVisible())
                out.append(w);
    }
    return out;
}

class Driver final : public QObject {
public:
    explicit Driver(QMainWindow *window) : _window(window), _input(STDIN_FILENO, QSocketNotifier::Read)
    {
        connect(&_input, &QSocketNotifier::activated, this, [this] { readInput(); });
        for (auto [name, stream] : {std::pair{"main", &Globals::app().mainStreamController},
                                    std::pair{"home", &Globals::app().homeStreamController}}) {
            const QByteArray tag = QByteArray("@e2e bus ") + name + ' ';
            _subscriptions.push_back(stream->listen([tag](const QString &text) { writeOut(tag + text.toUtf8()); }));
        }
        // The probes follow the calls' media as it comes and goes.
        connect(&_probeTimer, &QTimer::timeout, this, [this] { _probes.follow(windows()); });
        _probeTimer.start(100);
    }

private:
    void readInput()
    {
        char chunk[4096];
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n <= 0) {
            // The test went away: so does the client.
            _input.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        _buffer.append(chunk, n);
        qsizetype end;
        while ((end = _buffer.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(_buffer.left(end)).trimmed();
            _buffer.remove(0, end + 1);
            if (!line.isEmpty())
                run(line);
        }
    }

    void answer(const QString &id, const Json &json) { writeOut("@e2e " + id.toUtf8() + ' ' + dumpJson(json)); }
    void ok(const QString &id) { answer(id, Json{{"ok", true}}); }
    void fail(const QString &id, const QString &why) { answer(id, Json{{"error", ss(why)}}); }

    void run(const QString &line)
    {
        const QStringList words = line.split(QLatin1Char(' '));
        const QString id = words.value(0);
        const QString command = words.value(1);
        if (command == QLatin1String("state")) {
            answer(id, state());
        } else if (command == QLatin1String("login") && words.size() == 4) {
            detach(login(id, words[2], words[3]), QStringLiteral("e2e login"));
        } else if (command == QLatin1String("tap") && words.size() == 3) {
            tap(id, words[2]);
        } else if (command == QLatin1String("press") && words.size() >= 3) {
            // Titles may hold blanks ("camera off"); a trailing number picks the window.
            QStringList title = words.mid(2);
            bool numbered = false;
            const int index = title.size() > 1 ? title.last().toInt(&numbered) : 0;
            if (numbered)
                title.removeLast();
            press(id, title.join(QLatin1Char(' ')), numbered ? index : 0);
        } else if (command == QLatin1String("post") && words.size() >= 4) {
            const QString text = words.mid(3).join(QLatin1Char(' '));
            if (words[2] == QLatin1String("home"))
                Globals::app().homeStreamController.post(text);
            else if (words[2] == QLatin1String("main"))
                Globals::app().mainStreamController.post(text);
            else
                return fail(id, QStringLiteral("no such stream"));
            ok(id);
        } else if (command == QLatin1String("click") && words.size() >= 3) {
            clickOn(id, words.mid(2).join(QLatin1Char(' ')));
        } else if (command == QLatin1String("fill") && words.size() >= 3) {
            const QString rest = words.mid(2).join(QLatin1Char(' '));
            const qsizetype bar = rest.indexOf(QLatin1Char('|'));
            if (bar < 0)
                return fail(id, QStringLiteral("fill <field>|<text>"));
            fill(id, rest.left(bar), rest.mid(bar + 1));
        } else if (command == QLatin1String("webshot")) {
            webshot(id);
        } else if (command == QLatin1String("quit")) {
            ok(id);
            _window->close();
            QCoreApplication::quit();
        } else {
            fail(id, QStringLiteral("unknown command: ") + line);
        }
    }

    QCoro::Task<void> login(QString id, QString user, QString password)
    {
        QPointer<Driver> self(this);
        bool asked = false;
        for (int i = 0; i < 400 && self; ++i) {
            // The root page hears the request only once it is there.
            if (!asked && _window->findChild<QWidget *>(QStringLiteral("MyHomePage"))) {
                Globals::app().mainStreamController.post(QStringLiteral("action=show_login"));
                asked = true;
            }
            auto *name = _window->findChild<QLineEdit *>(QStringLiteral("loginUsername"));
            auto *secret = _window->findChild<QLineEdit *>(QStringLiteral("loginPassword"));
            auto *go = _window->findChild<QPushButton *>(QStringLiteral("continueButton"));
            if (name && secret && go && go->isVisible()) {
                name->setText(user);
                secret->setText(password);
                go->click();
                ok(id);
                co_return;
            }
            co_await sleepFor(50ms);
        }
        if (self)
            fail(id, QStringLiteral("no sign-in page"));
    }

    void tap(const QString &id, const QString &number)
    {
        auto *grid = _window->findChild<ExtensionTileGrid *>();
        const QRect tile = grid ? grid->tileRect(1, number) : QRect();
        if (tile.isEmpty())
            return fail(id, QStringLiteral("no tile of ") + number);
        click(grid, tile.center());
        ok(id);
    }

    void press(const QString &id, const QString &title, int index)
    {
        const QList<CallScreenWidget *> all = windows();
        if (index < 0 || index >= all.size())
            return fail(id, QStringLiteral("no call window %1").arg(index));
        QWidget *button = all[index]->button(title);
        if (!button)
            return fail(id, QStringLiteral("no button ") + title);
        click(button, button->rect().center());
        ok(id);
    }

    // A button first, then any widget showing the text, then one so named.
    void clickOn(const QString &id, const QString &key)
    {
        const QList<QWidget *> shown = visibleWidgets();
        QWidget *target = nullptr;
        for (QWidget *w : shown) {
            const auto *button = qobject_cast<QAbstractButton *>(w);
            if (button && (button->text() == key || button->toolTip() == key || button->accessibleName() == key)) {
                target = w;
                break;
            }
        }
        for (QWidget *w : shown) {
            if (!target && shownText(w) == key)
                target = w;
        }
        for (QWidget *w : shown) {
            if (!target && w->objectName() == key)
                target = w;
        }
        if (!target)
            return fail(id, QStringLiteral("nothing visible shows ") + key);
        // Scrolled into view first, as a person would.
        for (QWidget *w = target->parentWidget(); w; w = w->parentWidget()) {
            if (auto *scroll = qobject_cast<QScrollArea *>(w))
                scroll->ensureWidgetVisible(target);
        }
        QWidget *top = target->window();
        const QPoint at = target->mapTo(top, target->rect().center());
        // A person's tap lands on what is on top there.
        if (QWidget *hit = top->childAt(at); hit && hit != target && !target->isAncestorOf(hit))
            return fail(id, QStringLiteral("%1 is covered by a %2 %3")
                                .arg(key, QString::fromLatin1(hit->metaObject()->className()), hit->objectName()));
        click(top, at);
        ok(id);
    }

    void fill(const QString &id, const QString &key, const QString &text)
    {
        for (QWidget *w : visibleWidgets()) {
            auto *edit = qobject_cast<QLineEdit *>(w);
            if (edit && (edit->placeholderText() == key || edit->objectName() == key)) {
                edit->setFocus();
                edit->selectAll();
                QTest::keyClicks(edit, text);
                if (edit->text() != text)
                    edit->setText(text);
                return ok(id);
            }
        }
        fail(id, QStringLiteral("no visible field ") + key);
    }

    // What the screen shows of the visible web page: the share of its pixels
    // close to the demo page's background (#1565c0).
    void webshot(const QString &id)
    {
        platform::WebView *view = nullptr;
        for (QWidget *w : visibleWidgets()) {
            if (auto *v = qobject_cast<platform::WebView *>(w); v && w->objectName() == QLatin1String("WebView"))
                view = v;
        }
        if (!view)
            return fail(id, QStringLiteral("no web page shown"));
        const QImage screen = QGuiApplication::primaryScreen()
                                  ->grabWindow(_window->winId())
                                  .toImage()
                                  .convertToFormat(QImage::Format_RGB32);
        const QRect area = QRect(view->mapTo(_window, QPoint(0, 0)), view->size()).intersected(screen.rect());
        qint64 blue = 0;
        qint64 all = 0;
        for (int y = area.top(); y <= area.bottom(); y += 2) {
            for (int x = area.left(); x <= area.right(); x += 2) {
                const QColor c = screen.pixelColor(x, y);
                ++all;
                blue += std::abs(c.red() - 0x15) + std::abs(c.green() - 0x65) + std::abs(c.blue() - 0xc0) < 40;
            }
        }
        answer(id, Json{{"url", ss(view->url().toString())}, {"share", all ? double(blue) / double(all) : 0.0}});
    }

    [[nodiscard]] QList<CallScreenWidget *> windows() const { return _window->findChildren<CallScreenWidget *>(); }

    Json state()
    {
        Json out = Json::object();
        out["signedIn"] = _window->findChild<HomePageWidget *>() != nullptr;
        Json accounts = Json::array();
        for (const auto &sip : Globals::sips)
            accounts.push_back(
                Json{{"exten", ss(sip->auth_user)},
                     {"registered", sip->registrationState == platform::sip::RegistrationState::registered}});
        out["accounts"] = accounts;
        out["channels"] = Globals::sip_channels.size();
        Json calls = Json::array();
        for (CallScreenWidget *w : windows()) {
            Json rows = Json::array();
            for (const QStringList &row : w->controlRows()) {
                Json titles = Json::array();
                for (const QString &t : row)
                    titles.push_back(ss(t));
                rows.push_back(titles);
            }
            calls.push_back(Json{{"uuid", ss(w->uuid())},
                                 {"callId", ss(w->call() ? w->call()->id() : QString())},
                                 {"state", ss(platform::sip::stateName(w->shownState()))},
                                 {"direction", ss(w->direction())},
                                 {"maximized", w->maximized()},
                                 {"audioMuted", w->audioMuted()},
                                 {"videoMuted", w->videoMuted()},
                                 {"held", w->held()},
                                 {"rows", rows},
                                 {"media", _probes.report(w)}});
        }
        out["windows"] = calls;
        Json tiles = Json::object();
        Json reachable = Json::array();
        if (auto *grid = _window->findChild<ExtensionTileGrid *>()) {
            const QImage painted = grid->grab().toImage();
            for (const ExtensionModel &e : grid->directoryItems()) {
                if (e.isReachable())
                    reachable.push_back(ss(e.number));
                const QRect r = grid->tileRect(1, e.number);
                // Inside the tile's rounded background, clear of the picture and the name.
                const QPoint at = r.topLeft() + QPoint(6, 6);
                if (!r.isEmpty() && painted.rect().contains(at * painted.devicePixelRatio()))
                    tiles[ss(e.number)] = ss(painted.pixelColor(at * painted.devicePixelRatio()).name());
            }
        }
        out["tiles"] = tiles;
        out["reachable"] = reachable; // the extensions a tap would call
        Json texts = Json::array();
        for (QWidget *w : visibleWidgets()) {
            const QString text = shownText(w);
            if (!text.isEmpty())
                texts.push_back(ss(text));
        }
        out["texts"] = texts;
        out["winId"] = qulonglong(_window->winId());
        const QRect frame = _window->geometry();
        out["geometry"] = Json::array({frame.x(), frame.y(), frame.width(), frame.height()});
        out["openGL"] = _window->windowHandle() && _window->windowHandle()->surfaceType() == QSurface::OpenGLSurface;
        e2e::addMediaCounts(out);
        return out;
    }

    QPointer<QMainWindow> _window;
    QSocketNotifier _input;
    QByteArray _buffer;
    std::vector<BroadcastStream::Subscription> _subscriptions;
    QTimer _probeTimer;
    e2e::MediaProbes _probes;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvel"));
    QApplication::setOrganizationName(QStringLiteral("Quorvel"));
    console::setSink([](const QString &line) {
        const QByteArray bytes = line.toUtf8() + '\n';
        std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    });

    tls::installCaFromEnvironment();
    registerPlatformPlugins();
    e2e::installMediaProbes();
    // The app's own delays, shortened: the test waits for what they start.
    HomePageWidget::initDelay = 50ms;
    WSClient::startDelay = 50ms;
    WSClient::retryDelay = 300ms;

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Quorvel"));
    window.resize(1000, 760);
    window.setCentralWidget(appMain());
    window.show();
    Driver driver(&window);
    const int code = QApplication::exec();
    // The windows and their calls go before the platform layers do.
    delete window.takeCentralWidget();
    return code;
}
