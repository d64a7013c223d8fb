#pragma once

#include "base/host_interface.h"

#include <QLibrary>
#include <QString>

#include <string>
#include <vector>

class QWidget;

// The app library data/app.so in the program's own folder: its platform
// layers' registration and its entry. Once loaded it stays loaded for the
// life of the process.
class AppLibrary final {
public:
    // Loads the library and finds its entry points; false with error() when
    // it is missing or lacks one of them.
    [[nodiscard]] bool load();
    [[nodiscard]] QString error() const { return _error; }

    // Registers every platform layer in the program's fixed order: the
    // registrar of each is asked for by its name, then its registration runs
    // with it (the cloud core's registration is the program's own).
    void registerAllPlugins(QWidget *hostWindow);

    // Runs the app's entry with the arguments; the view it returns, or null.
    [[nodiscard]] QWidget *runEntry(const std::vector<std::string> &arguments);

    // The library's path: "data/app.so" under the program's folder, never
    // under the working folder.
    [[nodiscard]] static QString path();

private:
    QLibrary _library;
    hostinterface::RegistrarFunction _registrar = nullptr;
    hostinterface::RegisterFunction _register = nullptr;
    hostinterface::EntryFunction _entry = nullptr;
    QString _error;
};
