// A stand-in for data/app.so: it writes what the program hands it, one line
// each, to the file named by QUORVEL_FAKE_APP_RECORD, and behaves as
// QUORVEL_FAKE_APP_MODE says:
//   "noview"       the entry returns no view (the app cannot start);
//   "ignoreclose"  the app refuses every close event of every object;
//   "close"        the app closes the window once it is shown.
#include "base/host_interface.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWidget>

struct QuorvelPluginRegistrar {
    QByteArray name;
};

namespace {

void record(const QByteArray &line)
{
    QFile file(qEnvironmentVariable("QUORVEL_FAKE_APP_RECORD"));
    if (file.open(QIODevice::Append))
        file.write(line + '\n');
}

QByteArray mode()
{
    return qgetenv("QUORVEL_FAKE_APP_MODE");
}

QPointer<QWidget> hostWindow;

// "hidden quorvel" or "shown quorvel": the host window as the app sees it.
QByteArray hostWindowState()
{
    if (!hostWindow)
        return "nowindow";
    return (hostWindow->isVisible() ? "shown " : "hidden ") + hostWindow->windowTitle().toUtf8();
}

class CloseRefuser final : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::Close)
            return false;
        record("close refused");
        event->ignore();
        return true;
    }
};

// A view painted in one colour, with a dark square at its top left, so that a
// grab shows where it lies.
class FakeView final : public QWidget {
public:
    FakeView() { setFocusPolicy(Qt::StrongFocus); }
    ~FakeView() override
    {
        // While the window still stands, its class is the host's own; inside
        // the window's destructor it would already be a plain QWidget.
        const QWidget *parent = parentWidget();
        record("view released parent=" + QByteArray(parent ? parent->metaObject()->className() : "none"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0x20, 0xa0, 0x60));
        painter.fillRect(QRect(0, 0, 100, 100), QColor(0x10, 0x10, 0x10));
    }
    void showEvent(QShowEvent *) override
    {
        if (_shown)
            return;
        _shown = true;
        record("view shown " + hostWindowState() + " " + QByteArray::number(width()) + "x" +
               QByteArray::number(height()) + (window()->focusWidget() == this ? " focus" : ""));
        if (mode() == "close")
            QTimer::singleShot(50, this, [this] { window()->close(); });
    }

private:
    bool _shown = false;
};

} // namespace

QUORVEL_APP_ENTRY QuorvelPluginRegistrar *quorvelPluginRegistrar(const char *pluginName, QWidget *window)
{
    hostWindow = window;
    record("registrar " + QByteArray(pluginName) + " " + hostWindowState());
    static std::vector<std::unique_ptr<QuorvelPluginRegistrar>> registrars;
    registrars.push_back(std::make_unique<QuorvelPluginRegistrar>(QuorvelPluginRegistrar{QByteArray(pluginName)}));
    return registrars.back().get();
}

QUORVEL_APP_ENTRY void quorvelRegisterPlugin(QuorvelPluginRegistrar *registrar)
{
    record("register " + registrar->name);
}

QUORVEL_APP_ENTRY QWidget *quorvelAppEntry(int argc, const char *const *argv)
{
    QByteArray line = "entry " + QByteArray::number(argc) + " " + hostWindowState();
    for (int i = 0; i < argc; ++i)
        line += " [" + QByteArray(argv[i]).toHex() + "]";
    if (argv[argc] != nullptr)
        line += " unterminated";
    record(line);
    if (mode() == "noview")
        return nullptr;
    if (mode() == "ignoreclose") {
        qApp->installEventFilter(new CloseRefuser(qApp));
        if (hostWindow)
            hostWindow->installEventFilter(new CloseRefuser(hostWindow));
    }
    return new FakeView();
}
