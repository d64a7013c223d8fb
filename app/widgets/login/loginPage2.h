#pragma once

#include <QWidget>

// The sign-in page; its form comes with its subsystem.
class LoginPage2 final : public QWidget {
    Q_OBJECT
public:
    explicit LoginPage2(QWidget *parent = nullptr);
};
