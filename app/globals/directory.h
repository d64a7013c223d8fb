#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

class ContactPhoneModel;
class ExtensionModel;
class MoreExtensionsModel;
class MoreQvUsersModel;
class QvUserModel;
class SipChannelModel;

// The PBX directory: the lists the directory pages show, and the account's
// phone contacts.
namespace Globals {

extern QString &currentExtensionsView;
extern std::vector<SipChannelModel> &sip_channels;
extern MoreExtensionsModel &more_extensions;
extern MoreExtensionsModel &more_extensions_system;
extern MoreQvUsersModel &more_users;
// The lists the directory pages show are filled here: the join's
// extensions (none while they load), the entries every PBX has, and the
// join's users.
void setMoreExtensions(const std::vector<ExtensionModel> &items);
void setSystemExtensions(const std::vector<ExtensionModel> &items);
void setMoreUsers(const std::vector<QvUserModel> &items);
// The busy flag of the directory's first extension of that number; false
// when the directory has none.
bool markExtensionOnHold(const QString &number, bool onHold);

// The account's phone contacts on the central API: the list, or none.
[[nodiscard]] QCoro::Task<std::optional<std::vector<ContactPhoneModel>>> httpGetContactPhoneList();
[[nodiscard]] QCoro::Task<bool> httpUpsertContactPhone(ContactPhoneModel contact);

} // namespace Globals
