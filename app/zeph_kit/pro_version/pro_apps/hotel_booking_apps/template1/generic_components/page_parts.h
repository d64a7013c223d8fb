#pragma once

class QScrollArea;
class QWidget;

// What the booking section's pages share in how they are put together.
namespace pageParts {

// The page paints itself white behind its children.
void whiteBackground(QWidget *page);
// A frameless area that scrolls content up and down, never sideways;
// content takes the area's width.
[[nodiscard]] QScrollArea *verticalScroller(QWidget *content, QWidget *parent = nullptr);

} // namespace pageParts
