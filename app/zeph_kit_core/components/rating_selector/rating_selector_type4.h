#pragma once

#include <QList>
#include <QWidget>

#include <functional>

// A multiple-choice filter of star counts: one row per value with a check
// box, a star and the value. A tap on a row chooses or un-chooses its value
// and reports that one change; any number may be chosen at once.
class ZKRatingSelectorType4 final : public QWidget {
    Q_OBJECT
public:
    ZKRatingSelectorType4(QList<int> values, std::function<void(int)> onSelected, std::function<void(int)> onDeselected,
                          int itemHeight = 50, int spacing = 10, QWidget *parent = nullptr);

    // The chosen values, in the order they were chosen.
    [[nodiscard]] const QList<int> &chosen() const { return _chosen; }
    [[nodiscard]] const QList<int> &values() const { return _values; }
    [[nodiscard]] QWidget *rowOf(int value) const;

private:
    void toggle(int value);

    QList<int> _values;
    std::function<void(int)> _onSelected;
    std::function<void(int)> _onDeselected;
    QList<int> _chosen;
    QList<QWidget *> _rows;
};
