/*
 * Loads the media library on the first entryPoint() call, hands it the app's print function and
 * then looks symbols up by name. The outcome stays in one static Module, so after a failed load
 * later calls return null with the same error text.
 */
#include "platform/media/media_module.h"

#include "base/console.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

namespace platform::mediamodule {

namespace {

struct Module {
    bool attempted = false;
    QLibrary library;
    QString error;
};

Module &module()
{
    static Module instance;
    return instance;
}

// One attempt per run: a module that is missing or broken stays so.
void open(Module &m)
{
    if (m.attempted)
        return;
    // Set before loading, so that a failure counts as the attempt too.
    m.attempted = true;
    const QString file = QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromLatin1(path));
    m.library.setFileName(file);
    // Its objects (tracks, connections, players, their callbacks) live as long as the process may use them.
    m.library.setLoadHints(QLibrary::PreventUnloadHint);
    const auto fail = [&m](const QString &why) {
        m.error = QStringLiteral("the media module cannot be opened: ") + why;
        print(QStringLiteral("media: ") + m.error);
    };
    if (!m.library.load()) {
        fail(m.library.errorString());
        return;
    }
    const auto start = reinterpret_cast<StartFunction>(m.library.resolve(startSymbol));
    if (!start) {
        m.library.unload();
        fail(file + QStringLiteral(": the module's start is missing"));
        return;
    }
    // Static, because the module gets a pointer that must stay valid if it is kept after start()
    // returns.
    static const Host host{&::print};
    start(&host);
}

} // namespace

QFunctionPointer entryPoint(const char *symbol, QString *error)
{
    Module &m = module();
    open(m);
    // QLibrary::resolve() loads the library itself when needed, so a recorded error has to skip
    // it.
    QFunctionPointer entry = m.error.isEmpty() ? m.library.resolve(symbol) : nullptr;
    if (!entry && error)
        *error = m.error.isEmpty()
                     ? m.library.fileName() + QStringLiteral(": no entry point ") + QString::fromLatin1(symbol)
                     : m.error;
    return entry;
}

} // namespace platform::mediamodule
