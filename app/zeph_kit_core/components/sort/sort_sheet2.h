#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class ZKCheckboxWithTitle2;

// The sort sheet: the looked-up heading "Sort", a divider and one row per
// option (the caller's texts) with an unticked check box. The first change
// reports the option when ticked (none when unticked), then closes the
// sheet that holds it. Made afresh for each opening.
class ZKSortSheet2 : public QWidget {
    Q_OBJECT
public:
    ZKSortSheet2(const QStringList &options, std::function<void(std::optional<QString>)> onSelected,
                 QWidget *parent = nullptr);

    [[nodiscard]] QList<ZKCheckboxWithTitle2 *> rows() const { return _rows; }

private:
    std::function<void(std::optional<QString>)> _onSelected;
    QList<ZKCheckboxWithTitle2 *> _rows;
};
