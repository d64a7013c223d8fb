#pragma once

#include <QColor>
#include <QString>

// The kit's style values, kept in one place: every kit component and every
// screen built on the kit takes its colours and shared sizes from here.

namespace ZKPalette {

[[nodiscard]] constexpr QColor argb(unsigned int value)
{
    return QColor(int((value >> 16) & 0xFF), int((value >> 8) & 0xFF), int(value & 0xFF), int((value >> 24) & 0xFF));
}

// An opaque colour as a style sheet writes it: "#F44336".
[[nodiscard]] inline QString css(const QColor &colour)
{
    return colour.name(QColor::HexRgb).toUpper();
}

inline constexpr QColor accent = argb(0xFF208E7D);
inline constexpr QColor darkText = argb(0xFF343434);
// Icons, dividers and secondary text.
inline constexpr QColor slate = argb(0xFF36454F);
inline constexpr QColor lightFill = argb(0xFFF1F1F1);
inline constexpr QColor darkBorder = argb(0xFF28282B);
inline constexpr QColor successGreen = argb(0xFF00B16A);

// The toolkit's standard colours that the kit names.
inline constexpr QColor grey = argb(0xFF9E9E9E);
inline constexpr QColor blue = argb(0xFF2196F3);
inline constexpr QColor red = argb(0xFFF44336);
inline constexpr QColor green = argb(0xFF4CAF50);
inline constexpr QColor lightGreen = argb(0xFF8BC34A);
inline constexpr QColor orange = argb(0xFFFF9800);
inline constexpr QColor black = argb(0xFF000000);
inline constexpr QColor black54 = argb(0x8A000000);
inline constexpr QColor white = argb(0xFFFFFFFF);
inline constexpr QColor white70 = argb(0xB3FFFFFF);
inline constexpr QColor transparent = argb(0x00000000);
// The veil behind a modal bottom sheet.
inline constexpr QColor barrier = argb(0x8A000000);
// The line under a tab bar.
inline constexpr QColor divider = argb(0x1F000000);
// The veil of a pressed tap target.
inline constexpr QColor pressedVeil = argb(0x1F000000);
// The underline of an unselected segment: 0xFFB8BFCE at 50 % opacity.
inline constexpr QColor segmentIdleLine = argb(0x80B8BFCE);

} // namespace ZKPalette

namespace ZKSizes {

// Text.
inline constexpr int defaultTextWeight = 500;
inline constexpr int appDefaultTextSize = 14;

// Icons.
inline constexpr double iconSize = 20;

// Buttons.
inline constexpr int buttonHeight = 50;
inline constexpr double buttonRadius = 25;
inline constexpr double buttonFrameRadius = 10000;
inline constexpr int buttonTitleSize = 16;
inline constexpr int buttonTitleWeight = 900;
inline constexpr int buttonSidePadding = 16;

// Bottom sheets: the share of the navigator's height, the top corners.
inline constexpr double sheetHeightFraction = 0.7;
inline constexpr double sheetTopRadius = 20;

// Check boxes.
inline constexpr int checkboxSize = 20;
inline constexpr double checkboxMarkSize = 18;
inline constexpr double checkboxRadius = 5;
inline constexpr double checkboxBorder = 0.5;
inline constexpr int checkboxTitleGap = 8;

// Numeric stepper.
inline constexpr int stepperHeight = 35;
inline constexpr int stepperCountGap = 12;
inline constexpr int stepperButtonPadding = 8;
inline constexpr double stepperBorder = 0.5;

// Segment bar.
inline constexpr int segmentTitleSize = 16;
inline constexpr int segmentTopGap = 10;

// Tab bar.
inline constexpr int tabLabelSize = 16;
inline constexpr int tabLabelWeight = 200;
inline constexpr int tabIndicatorThickness = 3;
inline constexpr int tabIndicatorInset = 16;
inline constexpr int tabHeight = 46;

// App bars.
inline constexpr int backBarHeight = 60;
inline constexpr int titleBarHeight = 40;

// Rows of the payment chooser and the sort sheet.
inline constexpr int listRowHeight = 50;

} // namespace ZKSizes
