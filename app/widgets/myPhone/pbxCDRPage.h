#pragma once

#include "app/widgets/standInPage.h"

// The call records of the selected join (stand-in). It keeps the extension
// number it was made with, to tell outgoing rows from incoming ones.
class PBXCDRPage final : public StandInPage {
    Q_OBJECT
public:
    explicit PBXCDRPage(QString selectedExtensionNumber, QWidget *parent = nullptr)
        : StandInPage(QStringLiteral("PBXCDRPage"), parent), extensionNumber(std::move(selectedExtensionNumber))
    {
    }

    const QString extensionNumber;
};
