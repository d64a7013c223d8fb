#include "app/services/accountEdit.h"

#include "app/globals/common.h"
#include "app/globals/process.h"
#include "app/globals/session.h"
#include "app/models/sessionModel.h"
#include "app/services/multipartUpload.h"
#include "app/utils/pictureAddress.h"
#include "base/console.h"
#include "base/endpoints.h"
#include "base/json_read.h"

namespace accountEdit {

namespace {

bool within(const QString &text, int min, int max)
{
    // Counted in UTF-16 code units, as the server counts them.
    return text.size() >= min && text.size() <= max;
}

// Trims the field in place and gives its text.
QString updated(QString &field)
{
    field = field.trimmed();
    return field;
}

Json body(const char *action, std::optional<Json> data = std::nullopt)
{
    Json b = Json::object();
    b["action"] = action;
    b["session"] = Globals::session->toJson();
    if (data)
        b["data"] = std::move(*data);
    return b;
}

// A server that never answers ends as a failure, like the central API's other requests.
QCoro::Task<common::HttpAnswer> post(const QString &path, Json request)
{
    co_return co_await common::postJson(Endpoints::api(path), std::move(request), common::httpApiTimeout);
}

} // namespace

Form Form::of(const MyAccountModel &a)
{
    Form f;
    const UserProfileModel &p = a.profile;
    f.firstName = p.name.firstName;
    f.lastName = p.name.lastName;
    f.address = p.address.address;
    f.phone = p.phone.number;
    f.jobTitle = p.company.job_title;
    f.companyAddress = p.company.address.address;
    f.companyAddress2 = p.company.address.address2;
    f.email = p.email.address;
    f.companyName = p.company.name;
    f.companyEmail = p.company.email.address;
    f.companyPhone = p.company.phone.number;
    f.paypal = a.paypal.username;
    f.zelle = a.zelle.username;
    f.venmo = a.venmo.username;
    f.applepay = a.applepay.username;
    f.googlepay = a.googlepay.username;
    f.photoUrl = p.photo.url;
    f.wallpaperUrl = p.wallpaper.url;
    f.card = a.creditCard;
    return f;
}

Json changesMap(Form &f, const MyAccountModel &loaded)
{
    const UserProfileModel &p = loaded.profile;
    Json m = Json::object();
    m["wallpaper"] = Json::object({{"url", ss(updated(f.wallpaperUrl))}});
    m["photo"] = Json::object({{"url", ss(updated(f.photoUrl))}});
    const auto changedWithin = [&m](const char *key, const QString &text, int min, int max, const QString &was) {
        const QString t = text.trimmed();
        if (within(t, min, max) && t != was)
            m[key] = ss(t);
    };
    const auto whenChanged = [&m](const char *key, QString &field, const QString &was) {
        if (updated(field) != was)
            m[key] = ss(field);
    };
    changedWithin("address", f.address, 2, 99, p.address.address);
    changedWithin("firstName", f.firstName, 2, 24, p.name.firstName);
    changedWithin("lastName", f.lastName, 2, 24, p.name.lastName);
    whenChanged("email", f.email, p.email.address);
    const QString oldPassword = updated(f.oldPassword);
    const QString newPassword = updated(f.newPassword);
    if (within(oldPassword, 8, 31) && within(newPassword, 8, 31) && oldPassword != newPassword) {
        m["old_password"] = ss(oldPassword);
        m["new_password"] = ss(newPassword);
    }
    changedWithin("phone_number", f.phone, 10, 19, p.phone.number);
    whenChanged("company_name", f.companyName, p.company.name);
    whenChanged("company_address", f.companyAddress, p.company.address.address);
    whenChanged("company_address2", f.companyAddress2, p.company.address.address2);
    whenChanged("company_email", f.companyEmail, p.company.email.address);
    whenChanged("company_phone", f.companyPhone, p.company.phone.number);
    whenChanged("company_job_title", f.jobTitle, p.company.job_title);
    whenChanged("paypal", f.paypal, loaded.paypal.username);
    whenChanged("zelle", f.zelle, loaded.zelle.username);
    whenChanged("venmo", f.venmo, loaded.venmo.username);
    whenChanged("applepay", f.applepay, loaded.applepay.username);
    whenChanged("googlepay", f.googlepay, loaded.googlepay.username);
    CreditCardModel card = f.card;
    for (QString *text :
         {&card.type, &card.number, &card.name, &card.expire, &card.code, &card.address, &card.phone, &card.email})
        *text = text->trimmed();
    m["credit_card"] = card.toJson();
    return m;
}

QCoro::Task<std::optional<AccountEditSettings>> initAccountEdit()
{
    try {
        Json request = body("INIT_EDIT");
        const common::HttpAnswer answer = co_await post(QStringLiteral("/api/account"), std::move(request));
        if (answer.status != 200)
            co_return std::nullopt;
        co_return AccountEditSettings::fromJson(parseJson(answer.body));
    } catch (const std::exception &e) {
        print(QStringLiteral("exception: ") + QString::fromUtf8(e.what()));
    }
    co_return std::nullopt;
}

QCoro::Task<MyAccountModel> getEdit()
{
    Json request = body("GET_EDIT");
    const common::HttpAnswer answer = co_await post(QStringLiteral("/api/account"), std::move(request));
    if (answer.status != 200)
        throw std::runtime_error("GET_EDIT answered " + std::to_string(answer.status));
    const Json decoded = parseJson(answer.body);
    if (decoded.is_null())
        throw std::runtime_error("519: the account is null");
    co_return MyAccountModel::fromJson(decoded);
}

QCoro::Task<UpdateOutcome> postUpdateMyAccount(Json changes)
{
    try {
        Json request = body("POST_UPDATE_MYACCOUNT", std::move(changes));
        const common::HttpAnswer answer = co_await post(QStringLiteral("/api/account"), std::move(request));
        // A 200 is the service's word that it stored the edit; its body says
        // nothing more that the editor reads.
        co_return answer.status == 200 ? UpdateOutcome::stored : UpdateOutcome::refused;
    } catch (const std::exception &e) {
        print(QStringLiteral("exception: ") + QString::fromUtf8(e.what()));
    }
    co_return UpdateOutcome::noAnswer;
}

QCoro::Task<bool> saveAsWallpaper(QString fileId)
{
    if (fileId.isEmpty())
        co_return false;
    try {
        Json data = Json::object();
        data["file_id"] = ss(fileId);
        Json request = body("SAVEAS_WALLPAPER", std::move(data));
        const common::HttpAnswer answer = co_await post(QStringLiteral("/api/uploads"), std::move(request));
        co_return answer.status == 200;
    } catch (const std::exception &e) {
        print(QString::fromUtf8(e.what()));
    }
    co_return false;
}

QCoro::Task<bool> uploadAvatar(QString path)
{
    MultipartUpload upload(Endpoints::uploads(QStringLiteral("/api/uploadmyavatar")), QStringLiteral("uploadfile"),
                           path);
    upload.setHeader("Accept", "application/json");
    upload.addField(QStringLiteral("sessionId"), Globals::session->sessionId);
    upload.addField(QStringLiteral("username"), Globals::session->user.username);
    try {
        const common::HttpAnswer answer = co_await upload.send();
        print(QString::number(answer.status));
        // The address now holds the new picture: an earlier miss of it no
        // longer keeps the picture from being fetched.
        if (answer.status == 200)
            Globals::_lastFailedFetch.erase(avatarAddress());
        for (const QString &piece : QString::fromUtf8(answer.body).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            print(piece);
        co_return true;
    } catch (const std::exception &) {
        // Not sent: nothing to reload.
    }
    co_return false;
}

QString avatarAddress()
{
    return pictureAddress::ofUser(Globals::session->user.username);
}

QString wallpaperAddress(const MyAccountModel &account)
{
    const QString url = account.profile.wallpaper.url;
    if (url.isEmpty())
        return {};
    return Endpoints::apiBase() + QLatin1Char('/') + url;
}

} // namespace accountEdit
