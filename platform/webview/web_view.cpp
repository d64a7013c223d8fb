#include "platform/webview/web_view.h"

#include "base/console.h"
#include "base/process_reset.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLibrary>
#include <QOpenGLContext>
#include <QPointer>
#include <QShowEvent>
#include <QVBoxLayout>

#if defined(Q_OS_WIN)
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

// Qt's own setter of the context that every context of the process shares
// with (exported by Qt GUI; the application attribute sets it at start-up).
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);

namespace platform {

namespace {

std::unique_ptr<WebViewFactory> &registered()
{
    static std::unique_ptr<WebViewFactory> instance;
    [[maybe_unused]] static const bool reset = processReset::add([] { instance.reset(); });
    return instance;
}

// The folder of the library that holds this code (the app library): the
// engine module is built beside it.
QString ownFolder()
{
#if defined(Q_OS_WIN)
    HMODULE module = nullptr;
    wchar_t path[MAX_PATH];
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCWSTR>(&ownFolder), &module) &&
        GetModuleFileNameW(module, path, MAX_PATH) > 0)
        return QFileInfo(QString::fromWCharArray(path)).absolutePath();
#else
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&ownFolder), &info) != 0 && info.dli_fname)
        return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
#endif
    return QCoreApplication::applicationDirPath();
}

// The browser engine refuses to start its sandbox as root (as tests and CI
// run here); only then, and only for this process and its helpers, it runs
// without one.
void prepareSandbox()
{
#if !defined(Q_OS_WIN)
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        print(QStringLiteral("Web view: running as root, so the browser engine's sandbox is off for this process"));
    }
#endif
}

using EngineEntry = WebViewFactory *(*)();

// The engine draws through a context that every context of the process
// shares with; without one it would crash. It is made here, before the
// engine is loaded and before any window draws through OpenGL, so that the
// program does not load the OpenGL drivers before its first frame (Qt would
// make it with the application when asked to share contexts). As there, a
// context that cannot be created (no OpenGL) is still the one shared: the
// engine then draws without OpenGL.
void shareOpenGLContexts()
{
    if (QOpenGLContext::globalShareContext())
        return;
    auto *context = new QOpenGLContext(QCoreApplication::instance());
    context->setFormat(QSurfaceFormat::defaultFormat());
    context->create();
    qt_gl_set_global_share_context(context);
}

// The engine module, loaded once for the process; null when it cannot be.
WebViewFactory *engine()
{
    static WebViewFactory *loaded = [] {
        shareOpenGLContexts();
        prepareSandbox();
        QLibrary library(QDir(ownFolder()).filePath(QStringLiteral("webview_engine")));
        if (!library.load()) {
            print(QStringLiteral("Web view: no browser engine: ") + library.errorString());
            return static_cast<WebViewFactory *>(nullptr);
        }
        auto entry = reinterpret_cast<EngineEntry>(library.resolve("quorvelWebViewEngine"));
        if (!entry) {
            print(QStringLiteral("Web view: the browser engine module has no entry"));
            return static_cast<WebViewFactory *>(nullptr);
        }
        return entry();
    }();
    return loaded;
}

// Stands where the engine's view will be and makes it when first shown.
class LazyWebView final : public WebView {
public:
    explicit LazyWebView(QWidget *parent) : WebView(parent)
    {
        setObjectName(QStringLiteral("WebView"));
        _layout = new QVBoxLayout(this);
        _layout->setContentsMargins(0, 0, 0, 0);
    }

    void load(const QUrl &url) override
    {
        _pending = url;
        if (_inner)
            _inner->load(url);
    }
    QUrl url() const override { return _inner ? _inner->url() : _pending; }

protected:
    void showEvent(QShowEvent *event) override
    {
        WebView::showEvent(event);
        if (!_inner && !_tried)
            start();
    }

private:
    void start()
    {
        _tried = true;
        WebViewFactory *factory = engine();
        if (!factory) {
            auto *label = new QLabel(_pending.toString(), this);
            label->setTextFormat(Qt::PlainText);
            label->setAlignment(Qt::AlignCenter);
            _layout->addWidget(label);
            // No engine will load the page: the wait for it is over.
            Q_EMIT loadEnded(false);
            return;
        }
        _inner = factory->create(this);
        _layout->addWidget(_inner);
        connect(_inner, &WebView::addressReported, this, &WebView::addressReported);
        connect(_inner, &WebView::loadEnded, this, &WebView::loadEnded);
        connect(_inner, &WebView::loadFailed, this, &WebView::loadFailed);
        connect(_inner, &WebView::titleChanged, this, &WebView::titleChanged);
        _inner->decidePermission = [this](const QUrl &origin) { return decidePermission && decidePermission(origin); };
        _inner->takeNewWindow = [this](const QUrl &url) { return takeNewWindow && takeNewWindow(url); };
        if (!_pending.isEmpty())
            _inner->load(_pending);
    }

    QVBoxLayout *_layout;
    QPointer<WebView> _inner;
    QUrl _pending;
    bool _tried = false;
};

class EngineWebViewFactory final : public WebViewFactory {
public:
    WebView *create(QWidget *parent) override { return new LazyWebView(parent); }
    std::optional<QString> runtimeVersion() override
    {
        WebViewFactory *factory = engine();
        return factory ? factory->runtimeVersion() : std::nullopt;
    }
    bool prepareEnvironment(const QString &dataFolder) override
    {
        WebViewFactory *factory = engine();
        return factory && factory->prepareEnvironment(dataFolder);
    }
};

} // namespace

WebViewFactory *webViewFactory()
{
    return registered().get();
}
void setWebViewFactory(std::unique_ptr<WebViewFactory> factory)
{
    registered() = std::move(factory);
}

std::unique_ptr<WebViewFactory> createSystemWebViewFactory()
{
    return std::make_unique<EngineWebViewFactory>();
}

} // namespace platform
