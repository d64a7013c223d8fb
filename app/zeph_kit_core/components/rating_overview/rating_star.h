#pragma once

#include <QColor>
#include <QWidget>

class QVariantAnimation;

// A row of stars that counts up from none to five over 500 ms when first
// shown, wrapping to further lines when narrow. Star i is a half star when
// the rating is i and a half, else a full star; accent while i is below the
// rating, slate from there on.
class ZKRatingStar final : public QWidget {
    Q_OBJECT
public:
    explicit ZKRatingStar(double rating, double size = 15, QWidget *parent = nullptr);

    [[nodiscard]] double rating() const { return _rating; }
    // The stars shown now (0 to 5 while the count runs).
    [[nodiscard]] int shownStars() const;
    [[nodiscard]] bool isHalf(int index) const;
    [[nodiscard]] QColor colorOf(int index) const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    [[nodiscard]] int perLine(int width) const;

    double _rating;
    double _size;
    double _value = 0;
    QVariantAnimation *_count = nullptr;
};
