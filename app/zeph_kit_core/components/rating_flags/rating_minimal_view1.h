#pragma once

#include <QString>
#include <QWidget>

// An accent chip with a white star and the rating text, as wide as its content.
class ZKRatingAndReviewStyle1 final : public QWidget {
    Q_OBJECT
public:
    explicit ZKRatingAndReviewStyle1(const QString &rating, QWidget *parent = nullptr);
};
