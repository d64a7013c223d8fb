#pragma once

#include "base/json_read.h"

#include <QString>

#include <optional>

// The signed-in account as the central API hands it out: the user and the
// parts of the user's profile. Readers raise JsonReadError on a value of the
// wrong type; the caller that asked for the read turns that into its own
// neutral result.

class NameModel final {
public:
    QString fullName;
    QString firstName;
    QString lastName;

    // A null json gives the empty record.
    static NameModel fromJson(const Json &json);
    [[nodiscard]] Json toJson() const;
};

// The postal address of a profile or a company.
class AddressModel final {
public:
    QString address2;
    QString address;
    QString city;
    // Never read: composed from streetNumber and streetName.
    QString street;
    QString streetNumber;
    QString streetName;
    QString zipCode;
    QString country;
    QString countryCode;
    QString county;
    QString state;
    double latitude = 0.0;
    double longitude = 0.0;

    static AddressModel fromJson(const Json &json);
    [[nodiscard]] Json toJson() const;
    [[nodiscard]] Json toMap() const;
};

class PhoneModel final {
public:
    QString number;
    QString type;
    bool verified = false;

    // Requires an object.
    static PhoneModel fromJson(const Json &json);
    [[nodiscard]] Json toJson() const;
    [[nodiscard]] Json toMap() const { return toJson(); }
};

class EmailModel final {
public:
    QString address;
    bool verified = false;

    static EmailModel fromJson(const Json &json);
    [[nodiscard]] Json toJson() const;
};

// The profile picture and the wallpaper.
class PhotoModel final {
public:
    QString name;
    QString url;
    bool verified = false;

    // Requires an object.
    static PhotoModel fromJson(const Json &json);
    [[nodiscard]] Json toJson() const;
    [[nodiscard]] Json toMap() const { return toJson(); }
};

// Pictures of identity papers.
class IDModel final {
public:
    QString frontphotourl;
    QString backphotourl;
    QString businessphotourl;
    bool verified = false;

    static IDModel fromJson(const Json &json);
    [[nodiscard]] Json toJson() const;
};

class CompanyModel final {
public:
    QString name;
    QString job_title;
    AddressModel address;
    PhoneModel phone;
    EmailModel email;

    static CompanyModel fromJson(const Json &json);
    [[nodiscard]] Json toJson() const;
};

class SexModel final {
public:
    QString sex;

    static SexModel fromJson(const Json &json);
};

// Birth date; the defaults are today's date when the record is made.
class DOBModel final {
public:
    DOBModel();
    int year;
    int month;
    int day;

    static DOBModel fromJson(const Json &json);
};

class UserProfileModel final {
public:
    AddressModel address;
    NameModel name;
    CompanyModel company;
    EmailModel email;
    DOBModel dob;
    SexModel sex;
    IDModel ID;
    PhoneModel phone;
    PhotoModel photo;
    PhotoModel wallpaper;

    // A null json gives the empty profile.
    static UserProfileModel fromJson(const Json &json);
    [[nodiscard]] Json toJson() const;
    // The short form carried inside the session's JSON.
    [[nodiscard]] Json toMap() const;
};

class UserModel final {
public:
    UserModel() = default;
    UserModel(QString id, UserProfileModel profile, QString username);

    QString username;
    QString id;
    std::optional<QString> firstName;
    std::optional<QString> lastName;
    std::optional<QString> fullName;
    std::optional<double> lastLatitude;
    std::optional<double> lastLongitude;
    UserProfileModel profile;

    static UserModel empty() { return UserModel(); }
    // Requires an object.
    static UserModel fromJson(const Json &json);
    [[nodiscard]] Json toJson() const;
};
