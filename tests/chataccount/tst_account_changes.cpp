// The account editor's changes map: which values go to the server, in which order.
#include "app/services/accountEdit.h"
#include "tests/support/test_main.h"

namespace {

// The state that edits are measured against. Some values are there for their edge cases: the
// wallpaper url is empty, the card number has blanks around it, and the photo carries a verified
// flag besides its url. Of the payment handles only paypal is present, so any text given for the
// others counts as a change.
MyAccountModel loaded()
{
    return MyAccountModel::fromJson(Json{{"roleId", "business"},
                                         {"profile",
                                          {{"name", {{"firstName", "Ann"}, {"lastName", "Example"}}},
                                           {"address", {{"address", "1 Main Street"}}},
                                           {"company",
                                            {{"name", "Corp"},
                                             {"job_title", "Engineer"},
                                             {"address", {{"address", "2 Market"}, {"address2", "Suite 5"}}},
                                             {"phone", {{"number", "5550001111"}, {"verified", false}}},
                                             {"email", {{"address", "office@example.test"}, {"verified", false}}}}},
                                           {"email", {{"address", "ann@example.test"}, {"verified", true}}},
                                           {"phone", {{"number", "5551234567"}, {"verified", false}}},
                                           {"photo", {{"url", "images/ann.png"}, {"verified", false}}},
                                           {"wallpaper", {{"url", ""}, {"verified", false}}}}},
                                         {"paypal", {{"username", "ann-pp"}}},
                                         {"credit_card", {{"type", "Visa"}, {"number", " 4111 "}, {"code", "737"}}}});
}

// Key order is part of what is tested, so keys are listed as the map yields them. This relies on
// Json keeping insertion order: a map sorted by key would put credit_card first for an unedited
// form.
QStringList keysOf(const Json &map)
{
    QStringList out;
    for (auto it = map.begin(); it != map.end(); ++it)
        out << qs(it.key());
    return out;
}

// Sent even when nothing was edited. The key of a changed field goes between photo and
// credit_card.
const QStringList always{"wallpaper", "photo", "credit_card"};

} // namespace

class TestAccountChanges final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The rows sit on both sides of the limits. A first name is accepted from 2 to 24 characters,
    // so those of 1 and 25 are dropped. A value outside its limits is left out of the map without
    // an error, which gives the same keys as an unedited form.
    void changes_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("second"); // the new password, for the password rows
        QTest::addColumn<QStringList>("keys");
        const QStringList names{"wallpaper", "photo", "firstName", "credit_card"};
        QTest::newRow("no edits") << ""
                                  << ""
                                  << "" << always;
        QTest::newRow("name of 1") << "firstName"
                                   << "A"
                                   << "" << always;
        QTest::newRow("name of 2") << "firstName"
                                   << "Al"
                                   << "" << names;
        QTest::newRow("name of 24") << "firstName" << QString(24, 'a') << "" << names;
        QTest::newRow("name of 25") << "firstName" << QString(25, 'a') << "" << always;
        // Trimming comes before comparing: the blanks go, what remains equals the loaded Ann, and
        // so there is no change to send.
        QTest::newRow("same name, blanks around") << "firstName"
                                                  << "  Ann "
                                                  << "" << always;
        // The two passwords go together or not at all. An old one of 7 characters, a new one of
        // 32, or two equal ones drop both keys, even where the other half would be accepted.
        QTest::newRow("passwords 8 and 31")
            << "password" << QString(8, 'o') << QString(31, 'n')
            << QStringList{"wallpaper", "photo", "old_password", "new_password", "credit_card"};
        QTest::newRow("new password of 32") << "password" << QString(8, 'o') << QString(32, 'n') << always;
        QTest::newRow("old password of 7") << "password" << QString(7, 'o') << QString(12, 'n') << always;
        QTest::newRow("passwords equal") << "password" << QString(9, 'p') << QString(9, 'p') << always;
        QTest::newRow("phone of 9") << "phone"
                                    << "555123456"
                                    << "" << always;
        // Ten digits are enough where nine were not. The number also has to differ from the loaded
        // 5551234567, which is why the unedited form sends no phone_number.
        QTest::newRow("phone of 10, changed") << "phone"
                                              << "5559876543"
                                              << "" << QStringList{"wallpaper", "photo", "phone_number", "credit_card"};
        QTest::newRow("company job title changed")
            << "jobTitle"
            << "Lead"
            << "" << QStringList{"wallpaper", "photo", "company_job_title", "credit_card"};
        QTest::newRow("handle changed") << "paypal"
                                        << "ann2"
                                        << "" << QStringList{"wallpaper", "photo", "paypal", "credit_card"};
    }
    void changes()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, second);
        QFETCH(QStringList, keys);
        const MyAccountModel account = loaded();
        // Filled from the account, so fields the row does not touch equal the loaded values and
        // add no key. In the "no edits" row the field name is empty and none of the branches below
        // applies.
        accountEdit::Form form = accountEdit::Form::of(account);
        if (field == "firstName")
            form.firstName = value;
        else if (field == "password") {
            form.oldPassword = value;
            form.newPassword = second;
        } else if (field == "phone")
            form.phone = value;
        else if (field == "jobTitle")
            form.jobTitle = value;
        else if (field == "paypal")
            form.paypal = value;
        const Json map = accountEdit::changesMap(form, account);
        // Joined into one string, so a failure prints both lists whole and a wrong order shows as
        // plainly as a missing key.
        QCOMPARE(keysOf(map).join(QLatin1Char(',')), keys.join(QLatin1Char(',')));
        // The photo goes out with its url alone; the verified flag loaded beside it is not passed
        // on.
        QVERIFY(map["photo"] == Json::object({{"url", "images/ann.png"}}));
        // The card goes back as loaded, its texts trimmed.
        QCOMPARE(qs(map["credit_card"]["number"].get<std::string>()), QStringLiteral("4111"));
        QCOMPARE(qs(map["credit_card"]["code"].get<std::string>()), QStringLiteral("737"));
    }

    // Every value changed: the server reads the keys in this order; texts go trimmed.
    void allChangedInOrder()
    {
        const MyAccountModel account = loaded();
        accountEdit::Form f = accountEdit::Form::of(account);
        // The blanks must disappear both from the map and from the form itself, as the last checks
        // show.
        f.wallpaperUrl = " w.png ";
        f.address = "9 Other Road";
        f.firstName = " Anna ";
        f.lastName = "Examples";
        f.email = "a@example.test";
        // Ten characters each and different from one another, so the pair passes the limits tried
        // in changes_data().
        f.oldPassword = "old-pass-1";
        f.newPassword = "new-pass-2";
        f.phone = "5550009999";
        f.companyName = "Corp2";
        f.companyAddress = "3 Market";
        // Clearing a field is a change as well: the loaded Suite 5 gives way to an empty text, and
        // company_address2 is still expected among the keys.
        f.companyAddress2 = "";
        f.companyEmail = "o2@example.test";
        f.companyPhone = "5550002222";
        f.jobTitle = "Lead";
        // A single letter is accepted for a handle; the minimum of two that holds for the first
        // name does not apply here.
        f.paypal = "p";
        f.zelle = "z";
        f.venmo = "v";
        f.applepay = "a";
        f.googlepay = "g";
        const Json map = accountEdit::changesMap(f, account);
        // The parentheses around the list keep its commas from splitting the macro's arguments.
        QCOMPARE(keysOf(map).join(QLatin1Char(',')),
                 (QStringList{"wallpaper",     "photo",         "address",           "firstName",
                              "lastName",      "email",         "old_password",      "new_password",
                              "phone_number",  "company_name",  "company_address",   "company_address2",
                              "company_email", "company_phone", "company_job_title", "paypal",
                              "zelle",         "venmo",         "applepay",          "googlepay",
                              "credit_card"})
                     .join(QLatin1Char(',')));
        QVERIFY(map["firstName"] == "Anna");
        QVERIFY(map["wallpaper"] == Json::object({{"url", "w.png"}}));
        // changesMap() writes the trimmed url back into the form it is given, so a caller that
        // goes on using the form sees the changed text.
        QCOMPARE(f.wallpaperUrl, QStringLiteral("w.png"));
    }
};

QUORVEL_TEST_MAIN(TestAccountChanges)
#include "tst_account_changes.moc"
