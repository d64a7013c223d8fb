#pragma once

#include <QString>
#include <QWidget>

// One row of a rating distribution, 18 high: the label, a star, a bar
// filled from the left to `value` (a fraction), and the count.
class ZKRatingValueBar final : public QWidget {
    Q_OBJECT
public:
    ZKRatingValueBar(QString label, double value, qint64 count, double barHeight = 8, QWidget *parent = nullptr);

    [[nodiscard]] double value() const { return _value; }
    [[nodiscard]] qint64 count() const { return _count; }
    [[nodiscard]] QString label() const { return _label; }

private:
    QString _label;
    double _value;
    qint64 _count;
};
