// The host program: opens the window, registers the platform services and
// runs the event loop until the window closes.
#include "app/main.h"
#include "app/plugin_registrar.h"
#include "base/tls.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvel"));
    QApplication::setOrganizationName(QStringLiteral("Quorvel"));

    tls::installCaFromEnvironment();
    registerPlatformPlugins();

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Quorvel"));
    window.resize(1280, 720);
    window.setCentralWidget(appMain());
    window.show();
    return application.exec();
}
