/*
 * Opens the app's shared library and forwards registration and the entry call to functions
 * resolved from it. load() has to return true first, because registerAllPlugins() and runEntry()
 * call the resolved pointers without checking them. On failure load() leaves its reason in _error.
 */
#include "host/app_library.h"

#include <QCoreApplication>
#include <QDir>

namespace {

// The cloud core layer is part of the program; on this platform it has
// nothing to set up.
void registerCloudCore(QuorvelPluginRegistrar *registrar)
{
    Q_UNUSED(registrar);
}

} // namespace

QString AppLibrary::path()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromLatin1(hostinterface::appLibraryPath));
}

bool AppLibrary::load()
{
    _library.setFileName(path());
    // The app's objects live until the very end of the process.
    _library.setLoadHints(QLibrary::PreventUnloadHint);
    if (!_library.load()) {
        _error = _library.errorString();
        return false;
    }
    _registrar = reinterpret_cast<hostinterface::RegistrarFunction>(_library.resolve(hostinterface::registrarSymbol));
    _register = reinterpret_cast<hostinterface::RegisterFunction>(_library.resolve(hostinterface::registerSymbol));
    _entry = reinterpret_cast<hostinterface::EntryFunction>(_library.resolve(hostinterface::entrySymbol));
    // A library that opens but lacks one symbol counts as a failed load, so the calls below never
    // meet a null pointer after a true result.
    if (!_registrar || !_register || !_entry) {
        _error = path() + QStringLiteral(": the app's entry points are missing");
        return false;
    }
    return true;
}

void AppLibrary::registerAllPlugins(QWidget *hostWindow)
{
    for (const char *name : hostinterface::pluginNames) {
        QuorvelPluginRegistrar *registrar = _registrar(name, hostWindow);
        // Compared by content, not by pointer. The program's own layer is registered here and
        // never reaches _register; any other layer whose registrar comes back null is skipped.
        if (qstrcmp(name, hostinterface::programPlugin) == 0)
            registerCloudCore(registrar);
        else if (registrar)
            _register(registrar);
    }
}

QWidget *AppLibrary::runEntry(const std::vector<std::string> &arguments)
{
    std::vector<const char *> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string &argument : arguments)
        argv.push_back(argument.c_str());
    // The closing null is not counted: two arguments give a count of 2 and three pointers. The
    // pointers borrow from the caller's strings, which must stay unchanged during the call.
    argv.push_back(nullptr);
    return _entry(static_cast<int>(arguments.size()), argv.data());
}
