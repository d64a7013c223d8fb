#pragma once

#include "app/widgets/standInPage.h"

// The booking flow's review form (stand-in).
class WriteReview final : public StandInPage {
    Q_OBJECT
public:
    explicit WriteReview(QWidget *parent = nullptr) : StandInPage(QStringLiteral("WriteReview"), parent) {}
};
