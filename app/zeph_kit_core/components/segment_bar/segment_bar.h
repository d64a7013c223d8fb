#pragma once

#include "app/zeph_kit_core/model/generic_item.h"

#include <QScrollArea>

#include <functional>
#include <optional>
#include <vector>

// The kinds of segment bar; the bar's height goes by the kind's position.
enum class SegmentType { segmentType1, segmentType2, segmentType3, segmentType4, segmentType5, segmentType6 };

[[nodiscard]] QString toString(SegmentType type);

// A horizontally scrolling row of titled segments, one per item, with a line
// under each: the chosen one's accent and rounded, the others faint. The
// first item starts chosen; an item counts as chosen when its title equals
// the chosen item's title. Cells share the screen's width, which the bar
// learns one turn after it first shows (until then the cells are 0 wide).
// Where the row is wider than the bar it scrolls by a drag or the wheel; no
// scroll bar is shown. A wheel that would move the row past its end (or a
// row that fits) scrolls the page under the bar instead.
// With no items the bar is empty and chooses nothing.
class ZKSegmentBar : public QScrollArea {
    Q_OBJECT
public:
    ZKSegmentBar(std::function<void(const GenericItem &)> onSelected, std::vector<GenericItem> items, SegmentType type,
                 QWidget *parent = nullptr);

    // 100 for the first kind, 110 for the fourth and fifth, else 40.
    [[nodiscard]] int barHeight() const;
    [[nodiscard]] double cellWidth() const;
    [[nodiscard]] QRectF cellRect(int index) const;
    [[nodiscard]] int itemCount() const { return int(_items.size()); }
    [[nodiscard]] bool isSelected(int index) const;
    [[nodiscard]] const GenericItem *selectedItem() const;
    // The strip that draws the cells and takes the taps.
    [[nodiscard]] QWidget *strip() const { return widget(); }

    // A tap on a cell: it becomes the chosen one and is reported (again, when
    // it already was).
    void select(int index);

protected:
    void showEvent(QShowEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    friend class SegmentStrip;
    void setScreenWidth(double width);

    std::function<void(const GenericItem &)> _onSelected;
    std::vector<GenericItem> _items;
    SegmentType _type;
    std::optional<GenericItem> _selectedItem;
    double _width = 0;
    bool _widthAsked = false;
};
