#pragma once

#include "app/widgets/standInPage.h"

// The booking flow's room selection (stand-in).
class SelectRoom final : public StandInPage {
    Q_OBJECT
public:
    explicit SelectRoom(QWidget *parent = nullptr) : StandInPage(QStringLiteral("SelectRoom"), parent) {}
};
