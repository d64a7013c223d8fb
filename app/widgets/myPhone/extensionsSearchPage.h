#pragma once

#include "app/widgets/standInPage.h"

// The search over the selected join's extensions (stand-in).
class ExtensionsSearchPage final : public StandInPage {
    Q_OBJECT
public:
    explicit ExtensionsSearchPage(QWidget *parent = nullptr) : StandInPage(QStringLiteral("ExtensionsSearchPage"), parent) {}
};
