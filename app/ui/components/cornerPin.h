#pragma once

class QWidget;

// Keeps a floating child at its parent's lower right corner, right and
// bottom pixels in from the edges, as the parent resizes, and above the
// parent's other children.
void pinToCorner(QWidget *child, int right, int bottom);
