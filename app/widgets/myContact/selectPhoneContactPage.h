#pragma once

#include "app/widgets/standInPage.h"

// The account's phone contacts (stand-in).
class SelectPhoneContactPage final : public StandInPage {
    Q_OBJECT
public:
    explicit SelectPhoneContactPage(QWidget *parent = nullptr) : StandInPage(QStringLiteral("SelectPhoneContactPage"), parent) {}
};
