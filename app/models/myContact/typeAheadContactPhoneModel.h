#pragma once

#include "app/models/myContact/contactPhoneModel.h"

#include <QString>

// One row of the phone-contacts page's local search.
class TypeAheadContactPhoneModel final {
public:
    TypeAheadContactPhoneModel() = default;
    explicit TypeAheadContactPhoneModel(const ContactPhoneModel &contact) : number(contact.number), name(contact.name)
    {
    }

    QString number;
    QString name;
};
