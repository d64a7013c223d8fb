#pragma once

#include "app/widgets/standInPage.h"

// The account editor (stand-in).
class MyAccountEditPage final : public StandInPage {
    Q_OBJECT
public:
    explicit MyAccountEditPage(QWidget *parent = nullptr) : StandInPage(QStringLiteral("MyAccountEditPage"), parent) {}
};
