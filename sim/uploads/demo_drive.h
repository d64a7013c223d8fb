#pragma once

#include <QByteArray>

#include <functional>

namespace sim {

class Simulator;

// The demo's drive: a few pictures with real content (and so real
// thumbnails) on the upload server, instead of the tests' unnamed files.
namespace demoDrive {

void install(Simulator &sim);

// A PNG of width x height RGB pixels, each given by colour(x, y) as 0xRRGGBB.
QByteArray png(int width, int height, const std::function<quint32(int x, int y)> &colour);

} // namespace demoDrive

} // namespace sim
