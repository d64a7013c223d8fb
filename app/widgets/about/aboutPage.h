#pragma once

#include "app/widgets/standInPage.h"

// The about page with the update check (stand-in).
class AboutPage final : public StandInPage {
    Q_OBJECT
public:
    explicit AboutPage(QWidget *parent = nullptr) : StandInPage(QStringLiteral("AboutPage"), parent) {}
};
