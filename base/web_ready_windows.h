#pragma once

#include <QCoreApplication>

// The browser engine's view composes its pages through OpenGL into the
// window that shows it. A window made for plain drawing is made anew (a new
// native window) when the first web page appears in it; called before the
// application object, this makes every window ready for web pages from the
// start, with the OpenGL context that the engine's contexts share. Windows
// drawn offscreen have no OpenGL and stay as they are.
inline void makeWindowsReadyForWebPages()
{
    if (qEnvironmentVariable("QT_QPA_PLATFORM").startsWith(QLatin1String("offscreen")))
        return;
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (!qEnvironmentVariableIsSet("QT_WIDGETS_RHI"))
        qputenv("QT_WIDGETS_RHI", "1");
}
