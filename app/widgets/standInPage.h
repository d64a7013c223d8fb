#pragma once

#include <QWidget>

// A page whose own screen comes with a later change: it shows its name and
// keeps the place (and the object name) that the real page will take.
class StandInPage : public QWidget {
    Q_OBJECT
public:
    explicit StandInPage(const QString &name, QWidget *parent = nullptr);
};
