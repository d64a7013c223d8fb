#pragma once

class QWidget;

// The size of the screen a view is shown on: the window that holds it (the
// app's one window, or the test's top-level widget), in logical pixels.
// A view not yet in a window measures its own top-level ancestor.
namespace AppUtil {

[[nodiscard]] int width(const QWidget *context);
[[nodiscard]] int height(const QWidget *context);

} // namespace AppUtil
