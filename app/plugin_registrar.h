#pragma once

#include <QString>

class QWidget;

// This platform's implementation of every platform interface the app uses,
// installed layer by layer under the registration names that the program
// asks for (base/host_interface.h). Tests register fakes instead.

// Installs the layer of one registration name; false for a name the app does
// not know. Names of layers that the app never calls install nothing. The
// window layer serves the given host window.
bool registerPlatformPlugin(const QString &name, QWidget *hostWindow);

// The services that belong to the app itself rather than to a platform
// layer of the program: preferences and protected store, keep-awake, push
// and the call bridge. The app's entry installs them.
void registerAppServices();

// Every layer in the program's order, then the app's services: for a
// program that starts the app without the host.
void registerPlatformPlugins();
