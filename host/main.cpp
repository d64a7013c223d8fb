// The program: loads the app library from data/ beside it, registers the
// platform layers, runs the app's entry, shows its view in the one window
// and runs the event loop until that window is closed.
#include "host/app_library.h"
#include "host/close_filter.h"
#include "host/entry_arguments.h"
#include "host/frame_theme.h"
#include "host/host_window.h"
#include "host/tls_warm_up.h"

#include <QApplication>
#include <QDBusConnection>
#include <QEvent>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>
#include <QTimer>

#include <cstdio>

namespace {

// Gives the window its icon once it has painted (its first update, or a
// second at the latest), which the first frame need not wait for.
class IconAfterFirstFrame final : public QObject {
public:
    explicit IconAfterFirstFrame(QWidget *window) : QObject(window), _window(window)
    {
        window->installEventFilter(this);
        QTimer::singleShot(1000, this, [this] { apply(); });
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == _window && event->type() == QEvent::UpdateRequest) {
            _window->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] { apply(); });
        }
        return false;
    }

private:
    void apply()
    {
        if (_done)
            return;
        _done = true;
        _window->removeEventFilter(this);
        // Read as the PNG it is: a reader left to guess the format would load
        // and ask every image plug-in first.
        QImageReader reader(QStringLiteral(":/assets/images/quorvel_icon.png"), "png");
        reader.setAutoDetectImageFormat(false);
        _window->setWindowIcon(QIcon(QPixmap::fromImageReader(&reader)));
    }

    QWidget *_window;
    bool _done = false;
};

} // namespace

int main(int argc, char *argv[])
{
    TlsWarmUp tlsWarmUp;
    // Qt gets the program name alone, so that no argument is ever taken as one
    // of its own options; the app's entry gets them all, untouched.
    const std::vector<std::string> entryArguments = collectEntryArguments(argc, argv);
    char programName[] = "quorvel";
    char *qtArgv[] = {argc > 0 && argv[0] ? argv[0] : programName, nullptr};
    int qtArgc = 1;
    // Windows draw without OpenGL until the first web page: the engine's
    // view composes through OpenGL, and the web view layer makes the context
    // it shares right before it loads the engine; Qt then makes the window
    // that shows the page anew, composed through OpenGL.
    QApplication application(qtArgc, qtArgv);
    QApplication::setApplicationName(QStringLiteral("Quorvel"));
    QApplication::setOrganizationName(QStringLiteral("Quorvel"));
    QApplication::setApplicationVersion(QStringLiteral("2025.9.1+0"));

    AppLibrary library;
    if (!library.load()) {
        std::fprintf(stderr, "quorvel: cannot load the app library: %s\n", qUtf8Printable(library.error()));
        return 1;
    }

    auto window = std::make_unique<HostWindow>();
    window->createWindow(QStringLiteral("quorvel"), QPoint(10, 10), QSize(1280, 720));
    FrameTheme theme(window.get(), QDBusConnection::sessionBus());
    theme.start();

    library.registerAllPlugins(window.get());
    tlsWarmUp.wait();
    QWidget *view = library.runEntry(entryArguments);
    if (!view) {
        std::fprintf(stderr, "quorvel: the app did not start\n");
        return 1;
    }
    new IconAfterFirstFrame(window.get());
    window->attachChildView(view);

    // After the app's start, so that this filter sees a close request first.
    CloseRequestFilter closeFilter(window.get());
    application.installNativeEventFilter(&closeFilter);

    window->showNormal();
    QApplication::exec();

    application.removeNativeEventFilter(&closeFilter);
    window->releaseView();
    window.reset();
    // Closing the window is the one way this program ends, and it ends well.
    return 0;
}
