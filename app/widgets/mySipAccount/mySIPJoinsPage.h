#pragma once

#include "app/widgets/standInPage.h"

// The page of PBX joins (stand-in).
class MySIPJoinsPage final : public StandInPage {
    Q_OBJECT
public:
    explicit MySIPJoinsPage(QWidget *parent = nullptr) : StandInPage(QStringLiteral("MySIPJoinsPage"), parent) {}
};
