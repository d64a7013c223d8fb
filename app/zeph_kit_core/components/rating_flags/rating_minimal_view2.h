#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

// A chip of chipColor with an accent star, the rating and "(reviews)", as
// wide as its content.
class ZKRatingAndReviewStyle2 final : public QWidget {
    Q_OBJECT
public:
    ZKRatingAndReviewStyle2(const QString &rating, const QString &reviews, const QColor &chipColor,
                            QWidget *parent = nullptr);
};

// Without a chip and larger: the star, the rating and "(reviews Reviews)".
class ZKRatingAndReviewStyle2Large final : public QWidget {
    Q_OBJECT
public:
    ZKRatingAndReviewStyle2Large(const QString &rating, const QString &reviews, QWidget *parent = nullptr);

    [[nodiscard]] QString reviewsText() const { return _reviewsText; }

private:
    QString _reviewsText;
};
