#pragma once

#include <QWidget>

// The dashboard's destination picker: a search bar over the sample
// destinations. Neither typing nor a tap on a destination hands anything back.
class LocationSelector final : public QWidget {
    Q_OBJECT
public:
    explicit LocationSelector(QWidget *parent = nullptr);

private:
    QWidget *locationsWidget();
};
