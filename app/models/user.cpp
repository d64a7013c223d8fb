#include "app/models/user.h"

#include <QDate>

namespace {

// A JSON text of a field that may be absent: null when it is.
Json optionalText(const std::optional<QString> &value)
{
    return value ? Json(ss(*value)) : Json(nullptr);
}

Json optionalNumber(const std::optional<double> &value)
{
    return value ? Json(*value) : Json(nullptr);
}

// The company's sub-records are skipped when absent, null or the empty text;
// anything else must be an object.
const Json *companyPart(const Json &obj, const char *key)
{
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null() || (it->is_string() && it->get<std::string>().empty()))
        return nullptr;
    return &jr::object(*it, key);
}

} // namespace

NameModel NameModel::fromJson(const Json &json)
{
    NameModel m;
    if (json.is_null())
        return m;
    const Json &o = jr::object(json, "name");
    m.fullName = jr::textLenient(o, "fullName");
    m.firstName = jr::textLenient(o, "firstName");
    m.lastName = jr::textLenient(o, "lastName");
    jr::boolStrict(o, "verified");
    return m;
}

Json NameModel::toJson() const
{
    Json j = Json::object();
    j["fullName"] = ss(fullName);
    j["firstName"] = ss(firstName);
    j["lastName"] = ss(lastName);
    return j;
}

AddressModel AddressModel::fromJson(const Json &json)
{
    AddressModel m;
    if (json.is_null())
        return m;
    const Json &o = jr::object(json, "address");
    m.address = jr::textLenient(o, "address");
    m.address2 = jr::textLenient(o, "address2");
    m.city = jr::textLenient(o, "city");
    m.streetNumber = jr::textLenient(o, "streetNumber");
    m.streetName = jr::textLenient(o, "streetName");
    m.street = (m.streetNumber + QLatin1Char(' ') + m.streetName).trimmed();
    m.zipCode = jr::textLenient(o, "zipCode");
    m.country = jr::textLenient(o, "country");
    m.countryCode = jr::textLenient(o, "countryCode");
    m.county = jr::textLenient(o, "county");
    m.state = jr::textLenient(o, "state");
    m.latitude = jr::floatStrict(o, "latitude", m.latitude);
    m.longitude = jr::floatStrict(o, "longitude", m.longitude);
    jr::boolStrict(o, "verified");
    return m;
}

Json AddressModel::toJson() const
{
    Json j = Json::object();
    j["address"] = ss(address);
    j["address2"] = ss(address2);
    j["city"] = ss(city);
    j["street"] = ss(street);
    j["streetNumber"] = ss(streetNumber);
    j["streetName"] = ss(streetName);
    j["zipCode"] = ss(zipCode);
    j["country"] = ss(country);
    j["countryCode"] = ss(countryCode);
    j["county"] = ss(county);
    j["state"] = ss(state);
    j["latitude"] = latitude;
    j["longitude"] = longitude;
    return j;
}

Json AddressModel::toMap() const
{
    Json j = Json::object();
    j["city"] = ss(city);
    j["street"] = ss(street);
    j["zipCode"] = ss(zipCode);
    j["country"] = ss(country);
    j["state"] = ss(state);
    j["latitude"] = latitude;
    j["longitude"] = longitude;
    return j;
}

PhoneModel PhoneModel::fromJson(const Json &json)
{
    const Json &o = jr::object(json, "phone");
    PhoneModel m;
    m.number = jr::textAlways(o, "number");
    m.type = jr::textAlways(o, "type");
    m.verified = jr::boolRequired(o, "verified");
    return m;
}

Json PhoneModel::toJson() const
{
    Json j = Json::object();
    j["number"] = ss(number);
    j["type"] = ss(type);
    j["verified"] = verified;
    return j;
}

EmailModel EmailModel::fromJson(const Json &json)
{
    EmailModel m;
    if (json.is_null())
        return m;
    const Json &o = jr::object(json, "email");
    m.address = jr::textLenient(o, "address");
    m.verified = jr::boolStrict(o, "verified");
    return m;
}

Json EmailModel::toJson() const
{
    Json j = Json::object();
    j["address"] = ss(address);
    j["verified"] = verified;
    return j;
}

PhotoModel PhotoModel::fromJson(const Json &json)
{
    const Json &o = jr::object(json, "photo");
    PhotoModel m;
    m.name = jr::textAlways(o, "name");
    m.url = jr::textAlways(o, "url");
    m.verified = jr::boolStrict(o, "verified");
    return m;
}

Json PhotoModel::toJson() const
{
    Json j = Json::object();
    j["name"] = ss(name);
    j["url"] = ss(url);
    j["verified"] = verified;
    return j;
}

IDModel IDModel::fromJson(const Json &json)
{
    IDModel m;
    if (json.is_null())
        return m;
    const Json &o = jr::object(json, "ID");
    m.frontphotourl = jr::textLenient(o, "frontphotourl");
    m.backphotourl = jr::textLenient(o, "backphotourl");
    m.businessphotourl = jr::textLenient(o, "businessphotourl");
    m.verified = jr::boolStrict(o, "verified");
    return m;
}

Json IDModel::toJson() const
{
    Json j = Json::object();
    j["frontphotourl"] = ss(frontphotourl);
    j["backphotourl"] = ss(backphotourl);
    j["businessphotourl"] = ss(businessphotourl);
    j["verified"] = verified;
    return j;
}

CompanyModel CompanyModel::fromJson(const Json &json)
{
    CompanyModel m;
    if (json.is_null())
        return m;
    const Json &o = jr::object(json, "company");
    m.name = jr::textLenient(o, "name");
    m.job_title = jr::textLenient(o, "job_title");
    if (const Json *v = companyPart(o, "address"))
        m.address = AddressModel::fromJson(*v);
    if (const Json *v = companyPart(o, "email"))
        m.email = EmailModel::fromJson(*v);
    if (const Json *v = companyPart(o, "phone"))
        m.phone = PhoneModel::fromJson(*v);
    return m;
}

Json CompanyModel::toJson() const
{
    Json j = Json::object();
    j["name"] = ss(name);
    j["job_title"] = ss(job_title);
    j["address"] = address.toJson();
    // Peers read the second line from "address2" as a whole record.
    j["address2"] = address.toJson();
    j["email"] = email.toJson();
    j["phone"] = phone.toJson();
    return j;
}

SexModel SexModel::fromJson(const Json &json)
{
    SexModel m;
    if (json.is_null())
        return m;
    const Json &o = jr::object(json, "sex");
    m.sex = jr::textLenient(o, "sex");
    jr::boolStrict(o, "verified");
    return m;
}

DOBModel::DOBModel()
{
    const QDate today = QDate::currentDate();
    year = today.year();
    month = today.month();
    day = today.day();
}

DOBModel DOBModel::fromJson(const Json &json)
{
    DOBModel m;
    if (json.is_null())
        return m;
    const Json &o = jr::object(json, "dob");
    m.year = static_cast<int>(jr::intStrict(o, "year", m.year));
    m.month = static_cast<int>(jr::intStrict(o, "month", m.month));
    m.day = static_cast<int>(jr::intStrict(o, "day", m.day));
    jr::boolStrict(o, "verified");
    return m;
}

UserProfileModel UserProfileModel::fromJson(const Json &json)
{
    UserProfileModel m;
    if (json.is_null())
        return m;
    const Json &o = jr::object(json, "profile");
    if (const Json *v = jr::record(o, "name"))
        m.name = NameModel::fromJson(*v);
    if (const Json *v = jr::record(o, "address"))
        m.address = AddressModel::fromJson(*v);
    if (const Json *v = jr::record(o, "company"))
        m.company = CompanyModel::fromJson(*v);
    if (const Json *v = jr::record(o, "ID"))
        m.ID = IDModel::fromJson(*v);
    if (const Json *v = jr::record(o, "dob"))
        m.dob = DOBModel::fromJson(*v);
    if (const Json *v = jr::record(o, "sex"))
        m.sex = SexModel::fromJson(*v);
    if (const Json *v = jr::record(o, "email"))
        m.email = EmailModel::fromJson(*v);
    if (const Json *v = jr::record(o, "phone"))
        m.phone = PhoneModel::fromJson(*v);
    if (const Json *v = jr::record(o, "photo"))
        m.photo = PhotoModel::fromJson(*v);
    if (const Json *v = jr::record(o, "wallpaper"))
        m.wallpaper = PhotoModel::fromJson(*v);
    return m;
}

Json UserProfileModel::toJson() const
{
    Json j = Json::object();
    j["name"] = name.toJson();
    j["address"] = address.toJson();
    j["ID"] = ID.toJson();
    j["phone"] = phone.toJson();
    j["photo"] = photo.toJson();
    j["wallpaper"] = wallpaper.toJson();
    return j;
}

Json UserProfileModel::toMap() const
{
    Json j = Json::object();
    j["address"] = address.toMap();
    j["ID"] = ID.toJson();
    j["phone"] = phone.toMap();
    j["photo"] = photo.toMap();
    return j;
}

UserModel::UserModel(QString id_, UserProfileModel profile_, QString username_)
    : username(std::move(username_)), id(std::move(id_)), profile(std::move(profile_))
{
}

UserModel UserModel::fromJson(const Json &json)
{
    const Json &o = jr::object(json, "user");
    UserModel m;
    m.username = jr::textAlways(o, "username");
    if (const Json *v = jr::record(o, "profile"))
        m.profile = UserProfileModel::fromJson(*v);
    m.id = jr::textLenient(o, "id");
    m.fullName = jr::textAlways(o, "fullName");
    m.firstName = jr::textAlways(o, "firstName");
    m.lastName = jr::textAlways(o, "lastName");
    m.lastLatitude = jr::floatStrict(o, "lastLatitude", 0.0);
    m.lastLongitude = jr::floatStrict(o, "lastLongitude", 0.0);

    // Coordinates the server sent stand unless they are both 0; otherwise
    // the profile address's position stands in.
    auto lat = o.find("lastLatitude");
    if (lat == o.end() || lat->is_null() || (*m.lastLatitude == 0.0 && *m.lastLongitude == 0.0)) {
        m.lastLatitude = m.profile.address.latitude;
        m.lastLongitude = m.profile.address.longitude;
    }
    return m;
}

Json UserModel::toJson() const
{
    Json j = Json::object();
    j["username"] = ss(username);
    j["id"] = ss(id);
    j["fullName"] = optionalText(fullName);
    j["firstName"] = optionalText(firstName);
    j["lastName"] = optionalText(lastName);
    j["lastLatitude"] = optionalNumber(lastLatitude);
    j["lastLongitude"] = optionalNumber(lastLongitude);
    j["profile"] = profile.toMap();
    return j;
}
