#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QWidget>

class QVBoxLayout;

// Small helpers of the kit's widget tests.
namespace kittest {

// The widget drawn offscreen on a transparent canvas. With QUORVEL_SHOT_DIR set, also saved there as
// NAME.png for a person to look at.
QImage grab(QWidget *widget, const QString &name);

// How many pixels of an image are close to a colour (each channel within tolerance).
int countNear(const QImage &image, const QColor &color, int tolerance = 8, const QRect &area = {});

// The colour that covers the most pixels that are not fully transparent.
QColor dominant(const QImage &image, const QRect &area = {});

// A left click at a point of the widget (its centre by default), delivered
// through its window (shown first if need be).
void tap(QWidget *widget, QPoint at = {-1, -1});

// How many pixels of an area differ between two images of one size by more
// than tolerance in some channel.
int countDiffering(const QImage &a, const QImage &b, const QRect &area = {}, int tolerance = 0);

// How many pixels of the page's grab (saved as NAME) the part paints: the
// page grabbed with the part and again with it hidden, compared inside it.
int countPaintedBy(QWidget *page, QWidget *part, const QString &name);

// A page of the app's default window size (1280 x 720) as a user sees it:
// white, its content 16 in from every edge, laid out from the top down.
class Page final {
public:
    static constexpr QSize size{1280, 720};
    static constexpr int padding = 16;

    Page();
    Page(const Page &) = delete;
    Page &operator=(const Page &) = delete;

    [[nodiscard]] QWidget *widget() { return &_page; }
    [[nodiscard]] QVBoxLayout *layout() const { return _layout; }
    // Adds a view below the ones added so far (taken over by the page).
    void add(QWidget *view, Qt::Alignment alignment = {});
    // Adds a view that takes all the height left below the ones added so far.
    void fill(QWidget *view);
    // Shows the page and waits until its window is exposed and every layout
    // and turn-delayed size has settled.
    void show();
    // The whole page, background included. With QUORVEL_SHOT_DIR set, also
    // saved there as NAME.png.
    [[nodiscard]] QImage grab(const QString &name);

private:
    QWidget _page;
    QVBoxLayout *_layout;
};

// A left-button drag through the widget's window, as a person's pointer goes:
// press, moves in steps, release; points in the widget's coordinates.
void drag(QWidget *widget, QPoint from, QPoint to, int steps = 8);

// The strongest contrast ratio (as for text, 1 to 21) between the colour a
// pixel of an area had before and the one it has after: how well a change
// such as a focus ring stands out from what was painted there.
[[nodiscard]] double strongestContrastChange(const QImage &before, const QImage &after, const QRect &area);

// The controls below root that a screen reader could not tell apart: each
// focusable control shown whose accessible name is empty or holds a glyph
// of the icon font, or whose role is no control's (a plain client area).
// Each as "class objectName: what is wrong". examined, when given, counts
// the controls looked at.
[[nodiscard]] QStringList namelessControls(QWidget *root, int *examined = nullptr);

// A key typed through the widget's window, delivered to its focus widget.
void typeKey(QWidget *widget, Qt::Key key);

} // namespace kittest
