#pragma once

#include "app/models/QvInboxModel.h"
#include "app/models/myPhone/typeAheadContactModel.h"

#include <QString>

// The chat peer that a conversation page talks to.
class QvContactModel final {
public:
    QvContactModel() = default;
    QvContactModel(QString to, QString name, QString photo = {})
        : to(std::move(to)), name(std::move(name)), photo(std::move(photo))
    {
    }

    // The peer of an inbox row: the receiver when the row is the owner's own, else the sender.
    static QvContactModel fromInbox(const QvInboxModel &row)
    {
        return row.isMine() ? QvContactModel(row.to, row.toname) : QvContactModel(row.from, row.fromname);
    }
    // A recipient picked on the new-message page.
    static QvContactModel fromTypeAhead(const TypeAheadContactModel &contact)
    {
        return {contact.username, contact.name, contact.photo};
    }

    QString to;
    QString name;
    QString photo;
};
