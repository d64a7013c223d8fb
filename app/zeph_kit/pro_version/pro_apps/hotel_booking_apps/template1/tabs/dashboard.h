#pragma once

#include "app/widgets/standInPage.h"

// The booking flow's hotel dashboard (stand-in).
class DashboardScreen final : public StandInPage {
    Q_OBJECT
public:
    explicit DashboardScreen(QWidget *parent = nullptr) : StandInPage(QStringLiteral("DashboardScreen"), parent) {}
};
