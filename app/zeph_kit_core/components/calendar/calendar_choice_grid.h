#pragma once

#include <QScrollArea>
#include <QStringList>

#include <functional>

// A grid of choices four to a row, each cell twice as wide as high, scrolling
// within its box: the calendar's year grid and month grid.
class CalendarChoiceGrid final : public QScrollArea {
    Q_OBJECT
public:
    CalendarChoiceGrid(std::function<void(int index)> onTap, QWidget *parent = nullptr);

    void setItems(QStringList items);
    void setHighlighted(int index);

    [[nodiscard]] const QStringList &items() const { return _items; }
    [[nodiscard]] int highlighted() const { return _highlighted; }
    [[nodiscard]] int rowCount() const { return static_cast<int>((_items.size() + 3) / 4); }
    // The cell of an item, in the coordinates of the scrolled content.
    [[nodiscard]] QRect cellRect(int index) const;
    [[nodiscard]] QWidget *cells() const { return widget(); }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class CalendarChoiceCells;
    void layoutCells();

    std::function<void(int)> _onTap;
    QStringList _items;
    int _highlighted = -1;
};
