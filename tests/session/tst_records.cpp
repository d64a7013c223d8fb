// Readers and writers of the account, session and device records.
#include "app/models/appleIdModel.h"
#include "app/models/currencyModel.h"
#include "app/models/deviceModel.h"
#include "app/models/myAccountModel.h"
#include "app/models/sessionModel.h"
#include "app/models/signupModel.h"
#include "app/models/user.h"
#include "base/console.h"
#include "tests/support/test_main.h"

#include <QDate>

namespace {

Json j(const char *text)
{
    return Json::parse(text);
}

// Comparing the written bytes also checks key order and number form, such as 3.0 against 3, which
// comparing values could let pass.
QByteArray dump(const Json &v)
{
    return dumpJson(v);
}

} // namespace

class TestRecords final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A missing text is not treated alike everywhere: a missing username or fullName reads as the
    // text "null", a missing id as an empty string. A numeric id is accepted and becomes text, so
    // 42 gives "42".
    void userTexts()
    {
        const UserModel u = UserModel::fromJson(j(R"({"username":"ann","id":42})"));
        QCOMPARE(u.username, QStringLiteral("ann"));
        QCOMPARE(u.id, QStringLiteral("42"));
        QCOMPARE(u.fullName.value(), QStringLiteral("null"));
        QCOMPARE(u.firstName.value(), QStringLiteral("null"));
        QCOMPARE(UserModel::fromJson(j(R"({"username":"a"})")).id, QString());
        QCOMPARE(UserModel::fromJson(j("{}")).username, QStringLiteral("null"));
    }

    // The user's own coordinates give way to the address when the latitude is missing or null, or
    // when both values are zero. They are replaced as a pair: with only longitude 9.0 given, the
    // result is 1.5 and 2.5, not 1.5 and 9.0. A single zero is a real position on the equator or
    // the prime meridian and is kept.
    void userCoordinates_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<double>("lat");
        QTest::addColumn<double>("lon");
        const QString addr = QStringLiteral(R"("profile":{"address":{"latitude":1.5,"longitude":2.5}})");
        QTest::newRow("server coordinates kept")
            << R"({"lastLatitude":12.5,"lastLongitude":45.0,)" + addr + "}" << 12.5 << 45.0;
        QTest::newRow("both zero use the address")
            << R"({"lastLatitude":0.0,"lastLongitude":0.0,)" + addr + "}" << 1.5 << 2.5;
        QTest::newRow("no latitude uses the address") << R"({"lastLongitude":9.0,)" + addr + "}" << 1.5 << 2.5;
        QTest::newRow("null latitude uses the address")
            << R"({"lastLatitude":null,"lastLongitude":9.0,)" + addr + "}" << 1.5 << 2.5;
        QTest::newRow("one zero is kept") << R"({"lastLatitude":0.0,"lastLongitude":3.0,)" + addr + "}" << 0.0 << 3.0;
    }
    void userCoordinates()
    {
        QFETCH(QString, user);
        QFETCH(double, lat);
        QFETCH(double, lon);
        const UserModel u = UserModel::fromJson(Json::parse(user.toStdString()));
        QCOMPARE(u.lastLatitude.value(), lat);
        QCOMPARE(u.lastLongitude.value(), lon);
    }

    // Each of these fails the whole user.
    void userWrongTypes_data()
    {
        QTest::addColumn<QString>("user");
        // Coordinates must be written as floating-point numbers: the integer 0 is refused, while
        // 0.0 is accepted in the rows above.
        QTest::newRow("latitude integer") << R"({"lastLatitude":0})";
        // A phone needs its verified flag; a photo without one reads as not verified, as the
        // sub-record test shows.
        QTest::newRow("phone without verified") << R"({"profile":{"phone":{"number":"1"}}})";
        QTest::newRow("verified as text") << R"({"profile":{"email":{"verified":"true"}}})";
        QTest::newRow("company address text") << R"({"profile":{"company":{"address":"Main St"}}})";
        QTest::newRow("year as text") << R"({"profile":{"dob":{"year":"1990"}}})";
        QTest::newRow("profile a list") << R"({"profile":[]})";
        QTest::newRow("address latitude integer") << R"({"profile":{"address":{"latitude":1}}})";
        QTest::newRow("photo a text") << R"({"profile":{"photo":"x.png"}})";
        QTest::newRow("name verified integer") << R"({"profile":{"name":{"verified":1}}})";
        QTest::newRow("not an object") << R"("ann")";
    }
    void userWrongTypes()
    {
        QFETCH(QString, user);
        // One bad value deep in the profile rejects the whole user, so a caller gets either a
        // complete record or an exception, never a half-read one.
        QVERIFY_THROWS_EXCEPTION(JsonReadError, UserModel::fromJson(Json::parse(user.toStdString())));
    }

    // Pins the written form of a user with no data. Unset optional values become JSON null, while
    // username and id become empty strings, so the two kinds of emptiness stay apart in the
    // output.
    void emptyUserWritesNulls()
    {
        const Json w = UserModel::empty().toJson();
        QCOMPARE(dump(w.at("fullName")), QByteArray("null"));
        QCOMPARE(dump(w.at("lastLatitude")), QByteArray("null"));
        QVERIFY(w.at("username") == Json(""));
        QVERIFY(w.at("id") == Json(""));
        // The keys are gathered in iteration order, so moving a field in the writer fails here
        // even when all values are right.
        std::vector<std::string> keys;
        for (auto it = w.begin(); it != w.end(); ++it)
            keys.push_back(it.key());
        QCOMPARE(keys, (std::vector<std::string>{"username", "id", "fullName", "firstName", "lastName", "lastLatitude",
                                                 "lastLongitude", "profile"}));
        // The profile is written in a short form with address, ID, phone and photo only. Name,
        // email, company and birth date are left out, which is what the round trip below depends
        // on.
        QCOMPARE(
            dump(w.at("profile")),
            QByteArray(
                R"({"address":{"city":"","street":"","zipCode":"","country":"","state":"","latitude":0.0,"longitude":0.0},)"
                R"("ID":{"frontphotourl":"","backphotourl":"","businessphotourl":"","verified":false},)"
                R"("phone":{"number":"","type":"","verified":false},"photo":{"name":"","url":"","verified":false}})"));
    }

    // The street is put together from streetNumber and streetName: 12 and "Main St" give "12 Main
    // St", and without a number no leading space remains. Latitude and longitude are read
    // independently, each with 0.0 when it is missing.
    void address_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("street");
        QTest::addColumn<double>("lat");
        QTest::addColumn<double>("lon");
        QTest::newRow("number and name") << R"({"streetNumber":12,"streetName":"Main St"})"
                                         << "12 Main St" << 0.0 << 0.0;
        QTest::newRow("name only") << R"({"streetName":"Main St"})"
                                   << "Main St" << 0.0 << 0.0;
        QTest::newRow("street alone is never read") << R"({"street":"Elm"})"
                                                    << "" << 0.0 << 0.0;
        QTest::newRow("latitude only") << R"({"latitude":4.5})"
                                       << "" << 4.5 << 0.0;
        QTest::newRow("longitude only") << R"({"longitude":7.25})"
                                        << "" << 0.0 << 7.25;
    }
    void address()
    {
        QFETCH(QString, json);
        QFETCH(QString, street);
        QFETCH(double, lat);
        QFETCH(double, lon);
        const AddressModel a = AddressModel::fromJson(Json::parse(json.toStdString()));
        QCOMPARE(a.street, street);
        QCOMPARE(a.latitude, lat);
        QCOMPARE(a.longitude, lon);
    }

    // Covers the defaults of the smaller records, which differ by field: a missing photo flag is
    // false, a missing photo name is the text "null".
    void subRecords()
    {
        const PhotoModel p = PhotoModel::fromJson(j(R"({"name":"a","url":"u"})"));
        QCOMPARE(p.verified, false);
        QCOMPARE(PhotoModel::fromJson(j(R"({"url":"u"})")).name, QStringLiteral("null"));

        // The company's phone is given as plain text and its email as an object, and both end up
        // in records with fields of their own.
        const CompanyModel c = CompanyModel::fromJson(j(R"({"phone":"","email":{"address":"x@y","verified":true}})"));
        QCOMPARE(c.phone.number, QString());
        QCOMPARE(c.email.address, QStringLiteral("x@y"));
        QVERIFY(c.email.verified);
        const Json cw = c.toJson();
        // The writer puts the same address under both keys.
        QVERIFY(cw.at("address") == cw.at("address2"));

        const DOBModel d = DOBModel::fromJson(j(R"({"month":2,"day":3})"));
        // A missing year is filled from the current date, so the expected value is read from the
        // clock instead of being fixed.
        QCOMPARE(d.year, QDate::currentDate().year());
        QCOMPARE(d.month, 2);
        QCOMPARE(d.day, 3);
    }

    // What survives a round trip through the session's short form.
    void sessionFormRoundTrip()
    {
        const Json in = j(R"({"username":"ann","id":"7","fullName":"Ann B","lastLatitude":3.5,"lastLongitude":4.5,
            "profile":{"name":{"fullName":"Ann B"},"address":{"address":"1 Main","city":"Town","streetNumber":"1",
            "streetName":"Main","latitude":3.5,"longitude":4.5},"phone":{"number":"555","type":"m","verified":true},
            "photo":{"name":"p","url":"u"},"email":{"address":"a@b"}}})");
        // Read, written and read again, so a field survives only if the writer emits it under a
        // key that the reader uses. The street is lost for that reason: it is written as "street",
        // but the reader builds it from streetNumber and streetName, which the short form lacks.
        // The top-level fullName survives while the one inside profile.name does not.
        const UserModel back = UserModel::fromJson(UserModel::fromJson(in).toJson());
        QCOMPARE(back.username, QStringLiteral("ann"));
        QCOMPARE(back.fullName.value(), QStringLiteral("Ann B"));
        QCOMPARE(back.profile.address.city, QStringLiteral("Town"));
        QCOMPARE(back.profile.address.address, QString());
        QCOMPARE(back.profile.address.street, QString());
        QCOMPARE(back.profile.phone.number, QStringLiteral("555"));
        QCOMPARE(back.profile.name.fullName, QString());
        QCOMPARE(back.profile.email.address, QString());
    }

    // Unlike the user reader, this one logs a value it cannot read and returns what it has so far.
    // The order of reading therefore decides what is kept: roleId is there in the first case,
    // while profile and paypal stay empty.
    void account()
    {
        console::Capture capture;
        MyAccountModel m = MyAccountModel::fromJson(j(R"({"roleId":5,"claim_this_account":"yes",
            "profile":{"name":{"fullName":"X"}},"paypal":{"username":"p"}})"));
        QCOMPARE(m.roleId, QStringLiteral("5"));
        QCOMPARE(m.profile.name.fullName, QString());
        QCOMPARE(m.paypal.username, QString());
        QVERIFY(capture.contains(QStringLiteral("2119 EXCEPT: ")));

        // Both halves look for the same "2119 EXCEPT: " text, so the first one has to be cleared
        // away.
        capture.clear();
        m = MyAccountModel::fromJson(j(R"({"roleId":"r","paypal":{"username":"p","verified":1},
            "venmo":{"username":"v","verified":"no"},"credit_card":{"number":"4111"}})"));
        // A missing profile is only logged and does not end the reading, since paypal is still
        // filled in. The venmo and credit_card parts stay empty.
        QVERIFY(capture.contains(QStringLiteral("json_data['profile'] is null")));
        QVERIFY(capture.contains(QStringLiteral("2119 EXCEPT: ")));
        QCOMPARE(m.paypal.username, QStringLiteral("p"));
        QCOMPARE(m.venmo.username, QString());
        QCOMPARE(m.creditCard.number, QString());
    }

    // A numeric code is accepted and kept as text. The card is written with all eight keys in a
    // fixed order, although the input had only two.
    void cards()
    {
        CreditCardModel c = CreditCardModel::fromJson(j(R"({"type":"visa","code":123})"));
        QCOMPARE(c.code, QStringLiteral("123"));
        std::vector<std::string> keys;
        const Json w = c.toJson();
        for (auto it = w.begin(); it != w.end(); ++it)
            keys.push_back(it.key());
        QCOMPARE(keys,
                 (std::vector<std::string>{"type", "number", "name", "code", "email", "expire", "address", "phone"}));
        // The result is not used: the line passes if nothing is thrown. Both limits are required
        // and must be numbers, as the next two checks show.
        CreditCardType::fromJson(j(R"({"min_digits":13,"max_digits":16})"));
        QVERIFY_THROWS_EXCEPTION(JsonReadError, CreditCardType::fromJson(j(R"({"min_digits":13})")));
        QVERIFY_THROWS_EXCEPTION(JsonReadError, CreditCardType::fromJson(j(R"({"min_digits":"13","max_digits":16})")));
    }

    // Missing and null currency both fall back to USD, and a missing amount to 0.0. The amount may
    // be an integer, unlike a user's latitude, and is written back as 3.0. Text is refused, and so
    // is a null in place of the whole record.
    void currency()
    {
        CurrencyModel c = CurrencyModel::fromJson(j("{}"));
        QCOMPARE(c.currency, QStringLiteral("USD"));
        QCOMPARE(c.amount, 0.0);
        c = CurrencyModel::fromJson(j(R"({"currency":null,"amount":3})"));
        QCOMPARE(c.currency, QStringLiteral("USD"));
        QCOMPARE(c.amount, 3.0);
        QCOMPARE(dump(c.toJson()), QByteArray(R"({"currency":"USD","amount":3.0})"));
        QVERIFY_THROWS_EXCEPTION(JsonReadError, CurrencyModel::fromJson(Json()));
        QVERIFY_THROWS_EXCEPTION(JsonReadError, CurrencyModel::fromJson(j(R"({"amount":"3"})")));
    }

    // Missing tokens read as empty strings, but a missing id reads as the text "null", so testing
    // the id for emptiness does not reveal a device read without one.
    void device()
    {
        auto d = DeviceModel::fromJson(j(R"({"id":"a","type":"windows","version":"10"})"));
        QCOMPARE(d->token, QString());
        QCOMPARE(d->voiptoken, QString());
        QCOMPARE(dump(d->toJson()),
                 QByteArray(R"({"id":"a","token":"","voiptoken":"","type":"windows","version":"10"})"));
        QCOMPARE(DeviceModel::fromJson(j("{}"))->id, QStringLiteral("null"));
        QVERIFY_THROWS_EXCEPTION(JsonReadError, DeviceModel::fromJson(Json()));
        d->token = QStringLiteral("push");
        d->voiptoken = QStringLiteral("voip");
        // The type alone chooses the token: "windows" gives the push token, and changing the same
        // record to "ios" gives the voip token.
        QCOMPARE(d->deviceToken(), QStringLiteral("push"));
        d->type = QStringLiteral("ios");
        QCOMPARE(d->deviceToken(), QStringLiteral("voip"));
    }

    // A session read from JSON counts as loaded even when its sessionId was null, which becomes
    // the text "null". A missing expire reads as 0, but one given as text is refused, and a
    // session without a device is refused too.
    void session()
    {
        auto s = SessionModel::fromJson(j(R"({"sessionId":null,"user":{"username":"u"},"device":{"id":"d"}})"));
        QCOMPARE(s->sessionId, QStringLiteral("null"));
        QCOMPARE(s->expire.value(), 0);
        QVERIFY(s->loaded);
        QVERIFY_THROWS_EXCEPTION(JsonReadError,
                                 SessionModel::fromJson(j(R"({"sessionId":"s","expire":"1","user":{},"device":{}})")));
        QVERIFY_THROWS_EXCEPTION(JsonReadError, SessionModel::fromJson(j(R"({"sessionId":"s","user":{}})")));

        // A new session differs from one that was read: it is not loaded and its expire is unset,
        // so null is written rather than 0. The loaded flag is state in memory and must not reach
        // the stored form.
        auto empty = SessionModel::init();
        QVERIFY(!empty->loaded);
        const Json w = empty->toJson();
        QCOMPARE(dump(w.at("expire")), QByteArray("null"));
        QCOMPARE(w.begin().key(), std::string("sessionId"));
        QVERIFY(!w.contains("loaded"));
    }

    // Request records are written with all their keys even when hardly anything is set: one
    // username still gives ten keys, and an empty Apple record gives six empty strings.
    void requestRecords()
    {
        SignupModel s;
        s.username = QStringLiteral("u");
        const Json w = s.toJson();
        QCOMPARE(w.size(), std::size_t(10));
        QCOMPARE(w.begin().key(), std::string("username"));
        QCOMPARE(
            dump(AppleIdModel::empty().toJson()),
            QByteArray(
                R"({"userIdentifier":"","authorizationCode":"","identityToken":"","email":"","givenName":"","familyName":""})"));
    }
};

QUORVEL_TEST_MAIN(TestRecords)
#include "tst_records.moc"
