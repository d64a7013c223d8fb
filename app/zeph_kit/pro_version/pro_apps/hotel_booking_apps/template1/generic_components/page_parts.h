#pragma once

#include <QDateTime>
#include <QString>
#include <QWidget>

class QScrollArea;

// What the booking section's pages share in how they are put together.
namespace pageParts {

// The page paints itself white behind its children.
void whiteBackground(QWidget *page);
// A frameless area that scrolls content up and down, never sideways;
// content takes the area's width.
[[nodiscard]] QScrollArea *verticalScroller(QWidget *content, QWidget *parent = nullptr);
// A day of the stay as the booking screens show it: "EEE, MMM d" in en_US of
// the value's own date, e.g. "Mon, Dec 14".
[[nodiscard]] QString stayDay(const QDateTime &value);
// A white bar of a fixed height whose row of controls is kept 16 from the
// sides and 12 from the top and bottom; add them to its layout.
[[nodiscard]] QWidget *footerBar(int height);

} // namespace pageParts

// A white page whose bar lies over the lower edge of its body, across the
// full width, at the bar's own height (or fixed height when it has one).
class BottomBarPage final : public QWidget {
    Q_OBJECT
public:
    BottomBarPage(QWidget *body, QWidget *bar, QWidget *parent = nullptr);

    [[nodiscard]] QWidget *body() const { return _body; }
    [[nodiscard]] QWidget *bar() const { return _bar; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *_body;
    QWidget *_bar;
};
