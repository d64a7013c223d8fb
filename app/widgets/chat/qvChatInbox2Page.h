#pragma once

#include "app/widgets/standInPage.h"

// The chat inbox (stand-in).
class QvChatInbox2Page final : public StandInPage {
    Q_OBJECT
public:
    explicit QvChatInbox2Page(QWidget *parent = nullptr) : StandInPage(QStringLiteral("QvChatInbox2Page"), parent) {}
};
