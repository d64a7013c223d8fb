#pragma once

#include <QWidget>

// A page that shows nothing: a box of size zero.
class EmptyPage final : public QWidget {
    Q_OBJECT
public:
    explicit EmptyPage(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {0, 0}; }
};
