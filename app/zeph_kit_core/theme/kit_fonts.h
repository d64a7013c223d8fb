#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

// The kit's two font families: "Lato" for text and the Material Design icon
// font in its four styles. The files are registered with QFontDatabase on
// first use (the text family's with the first text font, each icon style's
// with the first use of that style), from the first folder that holds them:
//   1. the setting QUORVEL_FONT_DIR (environment), a folder with the files;
//   2. "data/fonts" next to the program;
//   3. the folders scripts/setup.sh installs into (Debian's fonts-lato and
//      fonts-material-design-icons-iconfont, the npm package material-icons
//      under /usr/local/share/quorvel).
// A file that is found nowhere is reported once on the console and listed by
// missingFiles(); text then falls back to the default family, icons draw blank.
namespace ZKFonts {

enum class IconStyle { filled, outlined, rounded, sharp };

// Begins registering the text family's files on a thread of their own, so
// that the first text need not wait for them (reading the system's font
// configuration is the larger part); the first text font waits for the rest.
void preloadText();
// Registers every font now, once; true when every file was found and loaded.
bool ensureLoaded();

// Font files that could not be found or loaded, by file name.
[[nodiscard]] QStringList missingFiles();

// The family name the icon font of a style registered under.
[[nodiscard]] QString iconFamily(IconStyle style);
// The absolute path the icon font of a style was loaded from, empty if none.
[[nodiscard]] QString iconFontPath(IconStyle style);

inline constexpr const char *textFamily = "Lato";

// "Lato" at a size in logical pixels and a weight on the 100..900 scale.
[[nodiscard]] QFont text(double pixelSize, int weight = 500);
// The app's default family at a size and weight (for the few kit texts that
// do not use the kit's own family).
[[nodiscard]] QFont appDefault(double pixelSize, int weight = 400);
// The icon font of a style at a size in logical pixels.
[[nodiscard]] QFont icon(IconStyle style, double pixelSize);

} // namespace ZKFonts
