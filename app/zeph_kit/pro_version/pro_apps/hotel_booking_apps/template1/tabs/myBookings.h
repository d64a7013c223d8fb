#pragma once

#include "app/widgets/standInPage.h"

// The bookings page (stand-in).
class MyBookings final : public StandInPage {
    Q_OBJECT
public:
    explicit MyBookings(QWidget *parent = nullptr) : StandInPage(QStringLiteral("MyBookings"), parent) {}
};
