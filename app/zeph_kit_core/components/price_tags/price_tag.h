#pragma once

#include <QString>
#include <QWidget>

class BaseText;

// A price tag. When salePrice is below price: the regular price in red,
// size 16, weight 900, struck through, 8 of space, then the sale price in
// success green, size 20, weight 700. Otherwise (equal, higher, or either
// not a number) only the sale price in slate, size 14, weight 700. Each
// price reads as the currency, a blank and the number ("$ 120.0").
class PriceMediumTag : public QWidget {
    Q_OBJECT
public:
    PriceMediumTag(double price, double salePrice, const QString &currency, QWidget *parent = nullptr);

    // The struck-through regular price, or null in the single-price form.
    [[nodiscard]] BaseText *regularText() const { return _regular; }
    [[nodiscard]] BaseText *saleText() const { return _sale; }

    [[nodiscard]] static QString priceText(const QString &currency, double value);

private:
    BaseText *_regular = nullptr;
    BaseText *_sale = nullptr;
};
