#pragma once

#include <QByteArray>

namespace sim {

// The welcome page's picture on the upload server ("/splash/quorvel_splash.png";
// its area state: sim.state<SplashImage>()). Empty: the address answers 404.
struct SplashImage {
    SplashImage();
    QByteArray png;
};

} // namespace sim
