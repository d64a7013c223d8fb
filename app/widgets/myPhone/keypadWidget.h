#pragma once

#include "app/widgets/standInPage.h"

// The dial pad (stand-in).
class KeypadWidget final : public StandInPage {
    Q_OBJECT
public:
    explicit KeypadWidget(QWidget *parent = nullptr) : StandInPage(QStringLiteral("KeypadWidget"), parent) {}
};
