#include "app/models/myAccountModel.h"

#include "base/console.h"

PaypalModel PaypalModel::fromJson(const Json &json)
{
    PaypalModel m;
    if (json.is_null())
        return m;
    const Json &o = jr::object(json, "payment handle");
    m.username = jr::textLenient(o, "username");
    jr::checkIntStrict(o, "verified");
    return m;
}

CreditCardModel CreditCardModel::fromJson(const Json &json)
{
    CreditCardModel m;
    if (json.is_null())
        return m;
    const Json &o = jr::object(json, "credit_card");
    m.type = jr::textLenient(o, "type");
    m.number = jr::textLenient(o, "number");
    m.name = jr::textLenient(o, "name");
    m.expire = jr::textLenient(o, "expire");
    m.code = jr::textLenient(o, "code");
    m.address = jr::textLenient(o, "address");
    m.phone = jr::textLenient(o, "phone");
    m.email = jr::textLenient(o, "email");
    return m;
}

Json CreditCardModel::toJson() const
{
    Json j = Json::object();
    j["type"] = ss(type);
    j["number"] = ss(number);
    j["name"] = ss(name);
    j["code"] = ss(code);
    j["email"] = ss(email);
    j["expire"] = ss(expire);
    j["address"] = ss(address);
    j["phone"] = ss(phone);
    return j;
}

CreditCardType CreditCardType::fromJson(const Json &json)
{
    const Json &o = jr::object(json, "cc_types entry");
    jr::textAlways(o, "name");
    jr::textAlways(o, "image_url");
    jr::intRequired(o, "min_digits");
    jr::intRequired(o, "max_digits");
    return {};
}

MyAccountModel MyAccountModel::fromJson(const Json &json)
{
    MyAccountModel m;
    try {
        const Json &o = jr::object(json, "account");
        m.roleId = jr::textLenient(o, "roleId");
        jr::boolStrict(o, "claim_this_account");
        if (const Json *v = jr::record(o, "profile"))
            m.profile = UserProfileModel::fromJson(*v);
        else
            print(QStringLiteral("json_data['profile'] is null"));
        if (const Json *v = jr::record(o, "paypal"))
            m.paypal = PaypalModel::fromJson(*v);
        if (const Json *v = jr::record(o, "zelle"))
            m.zelle = PaypalModel::fromJson(*v);
        if (const Json *v = jr::record(o, "venmo"))
            m.venmo = PaypalModel::fromJson(*v);
        if (const Json *v = jr::record(o, "applepay"))
            m.applepay = PaypalModel::fromJson(*v);
        if (const Json *v = jr::record(o, "googlepay"))
            m.googlepay = PaypalModel::fromJson(*v);
        if (const Json *v = jr::record(o, "credit_card"))
            m.creditCard = CreditCardModel::fromJson(*v);
    } catch (const std::exception &e) {
        print(QStringLiteral("2119 EXCEPT: ") + QString::fromUtf8(e.what()));
    }
    return m;
}
