#pragma once

#include "app/zeph_kit_core/components/range_slider/zk_range_slider.h"

#include <QStringList>
#include <QWidget>

#include <memory>

class QScrollArea;
class QVBoxLayout;

// The hotel listing's filters: categories at the left, the chosen
// category's panel at the right. Nothing here filters a list, and closing the
// screen hands nothing back; each opening starts afresh.
class FilterScreen final : public QWidget {
    Q_OBJECT
public:
    explicit FilterScreen(QWidget *parent = nullptr);

    [[nodiscard]] const QString &selectedCategory() const { return _selectedCategory; }
    [[nodiscard]] const ZKSliderRange &priceRange() const { return *_priceRange; }
    [[nodiscard]] const QStringList &categories() const { return _categories; }
    // The row of a category in the left pane, or null.
    [[nodiscard]] QWidget *categoryRow(const QString &category) const;
    // The panel shown at the right for the selected category.
    [[nodiscard]] QWidget *panel() const { return _panel; }

    void selectCategory(const QString &category);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *header();
    QWidget *categoryPane();
    void showPanel();
    QWidget *filterAndSortWidget();
    QWidget *budgetSelector();
    QWidget *mealsTypeFilter();
    QWidget *bedsTypeFilter();
    QWidget *numberOfBedsTypeFilter();
    QWidget *freeCancellationTypeFilter();
    QWidget *checkboxColumn(const QStringList &titles, const QString &heading = {});
    void restyleCategories();

    QString _selectedCategory;
    std::shared_ptr<ZKSliderRange> _priceRange;
    const QStringList _categories;
    const QStringList _mealOptions;
    const QStringList _bedOptions;
    const QStringList _cancellationOptions;

    QWidget *_categoryPane = nullptr;
    QVBoxLayout *_categoryLayout = nullptr;
    QScrollArea *_panelArea = nullptr;
    QWidget *_panel = nullptr;
};
