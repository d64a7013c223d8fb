#pragma once

#include "app/zeph_kit_core/components/country_picker/country.h"

#include <QList>
#include <QWidget>

#include <functional>

class QScrollArea;
class ZKSearchBarType4;
class CountryList;

// A searchable list of the countries with their dialling codes. A tap on a
// row hands the country to onSelect and then closes the sheet that holds
// the picker. Each search starts again from the whole table.
class CountryPicker final : public QWidget {
    Q_OBJECT
public:
    explicit CountryPicker(std::function<void(const Country &)> onSelect, QWidget *parent = nullptr);

    [[nodiscard]] const QList<Country> &allCountries() const { return _allCountries; }
    [[nodiscard]] const QList<Country> &shownCountries() const { return _shownCountries; }
    [[nodiscard]] ZKSearchBarType4 *searchBar() const { return _searchBar; }
    [[nodiscard]] CountryList *list() const { return _list; }
    [[nodiscard]] QScrollArea *scrollArea() const { return _scroll; }

    // What an edit of the search bar runs.
    void search(const QString &text);

private:
    void select(int row);

    std::function<void(const Country &)> _onSelect;
    QList<Country> _allCountries;
    QList<Country> _shownCountries;
    ZKSearchBarType4 *_searchBar;
    CountryList *_list;
    QScrollArea *_scroll;
};

// The rows of the picker, drawn in one view: 50 high, 20 of space above the
// first and 100 below the last, a divider with 16 of space on either side
// between two rows.
class CountryList final : public QWidget {
    Q_OBJECT
public:
    CountryList(const QList<Country> *countries, std::function<void(int row)> onTap, QWidget *parent = nullptr);

    [[nodiscard]] QRect rowRect(int row) const;
    [[nodiscard]] int rowAt(const QPoint &point) const;
    void refresh();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    [[nodiscard]] double rowTop(int row) const;

    const QList<Country> *_countries;
    std::function<void(int)> _onTap;
    int _pressedRow = -1;
};

// Shows the picker in a modal sheet over the page of context, 0.8 of the
// available height, with its top corners rounded; returns at once.
void showZKCountyPicker(QWidget *context, std::function<void(const Country &)> onSelect);
