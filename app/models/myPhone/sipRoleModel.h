#pragma once

#include <QString>

#include <vector>

// One role a PBX user can be given: the label of the role menu and its id.
class SipRoleModel final {
public:
    SipRoleModel(QString name, QString id) : name(std::move(name)), id(std::move(id)) {}

    // The four roles every page that edits users offers, in menu order.
    static std::vector<SipRoleModel> roles()
    {
        return {{QStringLiteral("Employee"), QStringLiteral("employee")},
                {QStringLiteral("Customer"), QStringLiteral("customer")},
                {QStringLiteral("Admin"), QStringLiteral("admin")},
                {QStringLiteral("Guest"), QStringLiteral("guest")}};
    }

    QString name;
    QString id;
};
