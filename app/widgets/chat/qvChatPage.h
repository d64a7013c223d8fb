#pragma once

#include "app/models/QvInboxModel.h"
#include "app/models/qvContactModel.h"
#include "app/widgets/standInPage.h"

// The conversation with one chat peer (stand-in).
class QvChatPage final : public StandInPage {
    Q_OBJECT
public:
    QvChatPage(QvInboxModel inbox, QvContactModel contact, QWidget *parent = nullptr)
        : StandInPage(QStringLiteral("QvChatPage"), parent), inbox(std::move(inbox)), contact(std::move(contact))
    {
    }

    const QvInboxModel inbox;
    const QvContactModel contact;
};
