// The program's window draws without OpenGL until the first web page: no
// OpenGL driver is loaded for its first frames, and the page of the App tab
// then loads and is drawn in the same top-level, as the X server holds its
// pixels. Runs on an X server of its own (the launcher), as the program does
// on a desktop; offscreen windows have no OpenGL at all.
#include "app/widgets/webview/persistentWebView.h"
#include "platform/webview/web_view.h"
#include "sim/core/https_server.h"
#include "sim/core/simulator.h"
#include "tests/support/test_main.h"

#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

namespace {

// The Mesa drivers and the compiler they bring: what making an OpenGL
// context loads (Qt's own GL dispatch libraries are linked at start).
bool openGLDriverLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = maps.readAll();
    return text.contains("_dri.so") || text.contains("libgallium") || text.contains("libLLVM");
}

// The share of the area's pixels, as the X server holds them, close to the
// page's background (#1565c0).
double pageShare(QWidget *window, QWidget *area)
{
    const QImage screen =
        QGuiApplication::primaryScreen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QRect rect = QRect(area->mapTo(window, QPoint(0, 0)), area->size()).intersected(screen.rect());
    qint64 blue = 0;
    qint64 all = 0;
    for (int y = rect.top(); y <= rect.bottom(); y += 4) {
        for (int x = rect.left(); x <= rect.right(); x += 4) {
            const QColor c = screen.pixelColor(x, y);
            ++all;
            blue += std::abs(c.red() - 0x15) + std::abs(c.green() - 0x65) + std::abs(c.blue() - 0xc0) < 40;
        }
    }
    return all ? double(blue) / double(all) : 0.0;
}

} // namespace

class TestWebFirstPage final : public QObject {
    Q_OBJECT

private:
    sim::Simulator _sim;
    QTemporaryDir _state;

private Q_SLOTS:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X server (run through its launcher)");
        QVERIFY(_sim.start());
        QVERIFY(_sim.configureClient(_state.path()));
        _sim.web().route("GET", QStringLiteral("/pages/app.html"), [](const sim::Request &) {
            return sim::Response::bytes(QByteArrayLiteral("<!DOCTYPE html><html><body style=\"background:#1565c0\">"
                                                          "<h1>App</h1></body></html>"),
                                        QByteArrayLiteral("text/html; charset=utf-8"));
        });
        platform::setWebViewFactory(platform::createSystemWebViewFactory());
    }

    void rasterUntilTheAppTabThenItsPageIsDrawn()
    {
        // As the program's window: the shell's pages in a stack.
        QMainWindow window;
        window.setWindowTitle(QStringLiteral("quorvel"));
        auto *stack = new QStackedWidget(&window);
        window.setCentralWidget(stack);
        stack->addWidget(new QLabel(QStringLiteral("Home")));
        window.resize(1280, 720);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(!window.grab().isNull());
        const QRect geometry = window.geometry();
        QCOMPARE(window.windowHandle()->surfaceType(), QSurface::RasterSurface);
        QVERIFY2(!openGLDriverLoaded(), "an OpenGL driver was loaded before the first web page");

        auto *page = new PersistentWebView(_sim.web().url() + QStringLiteral("/pages/app.html"));
        stack->addWidget(page);
        stack->setCurrentWidget(page);
        QTRY_COMPARE_WITH_TIMEOUT(page->runtime(), PersistentWebView::Runtime::ready, 20000);
        QSignalSpy ended(page->webView(), &platform::WebView::loadEnded);
        QVERIFY(ended.wait(30000));
        QCOMPARE(ended.first().first().toBool(), true);
        QTRY_VERIFY_WITH_TIMEOUT(pageShare(&window, page) > 0.5, 15000);
        // The same top-level, where it was, now composed through OpenGL.
        int shown = 0;
        for (const QWindow *w : QGuiApplication::topLevelWindows())
            shown += w->isVisible();
        QCOMPARE(shown, 1);
        QCOMPARE(window.windowHandle()->surfaceType(), QSurface::OpenGLSurface);
        QCOMPARE(window.geometry(), geometry);
        QVERIFY(window.isVisible());
    }
};

QUORVEL_TEST_MAIN(TestWebFirstPage)
#include "tst_web_first_page.moc"
