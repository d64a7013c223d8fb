#pragma once

#include "app/widgets/standInPage.h"

// The extension directory of the selected join (stand-in).
class ExtensionsGridView final : public StandInPage {
    Q_OBJECT
public:
    explicit ExtensionsGridView(QWidget *parent = nullptr) : StandInPage(QStringLiteral("ExtensionsGridView"), parent) {}
};
