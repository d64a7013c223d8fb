#pragma once

#include "app/models/accountEditSettings.h"
#include "app/models/myAccountModel.h"
#include "base/json_read.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

// The account editor's requests to the central API and the changes it sends.
// Every request carries the current session; none is printed, since they
// carry the session and passwords.
namespace accountEdit {

// The editor's field texts, as the user left them.
struct Form {
    QString firstName;
    QString lastName;
    QString address;
    QString phone;
    QString oldPassword;
    QString newPassword;
    QString jobTitle;
    QString companyAddress;
    QString companyAddress2;
    QString email;
    QString companyName;
    QString companyEmail;
    QString companyPhone;
    QString paypal;
    QString zelle;
    QString venmo;
    QString applepay;
    QString googlepay;
    QString photoUrl;
    QString wallpaperUrl;
    CreditCardModel card;

    // The fields filled from a loaded account; the passwords empty.
    static Form of(const MyAccountModel &account);
};

// The "data" of "POST_UPDATE_MYACCOUNT": the values that changed against
// loaded and lie within their bounds, keyed in the order the server reads
// them. The form's texts that the map carries as they are sent are left
// trimmed in form.
Json changesMap(Form &form, const MyAccountModel &loaded);

// "INIT_EDIT": the settings on HTTP status 200 (a null body gives empty ones), else none.
[[nodiscard]] QCoro::Task<std::optional<AccountEditSettings>> initAccountEdit();
// "GET_EDIT": the account on HTTP status 200 with a body that is not null;
// raises on any other answer or failure.
[[nodiscard]] QCoro::Task<MyAccountModel> getEdit();
// What came of an update: the service stored it (HTTP status 200, whatever
// the body), refused it (any other status), or gave no answer in time (the
// edit may or may not be stored).
enum class UpdateOutcome { stored, refused, noAnswer };
// "POST_UPDATE_MYACCOUNT".
[[nodiscard]] QCoro::Task<UpdateOutcome> postUpdateMyAccount(Json changes);
// "SAVEAS_WALLPAPER" of the uploads service: true on HTTP status 200; false
// at once for an empty file id.
[[nodiscard]] QCoro::Task<bool> saveAsWallpaper(QString fileId);
// The account picture from a file on disk to the upload server's
// "/api/uploadmyavatar", with the session id and user name. True once the
// request went out and was answered, whatever the status; false when it
// could not be sent.
[[nodiscard]] QCoro::Task<bool> uploadAvatar(QString path);

// The uploads service's action names the file; the account's pictures.
QString avatarAddress();
QString wallpaperAddress(const MyAccountModel &account);

} // namespace accountEdit
