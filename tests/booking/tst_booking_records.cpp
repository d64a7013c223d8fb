// The booking records' readers, the cart, the sample tables and the booking
// state's start values: no network.
#include "app/globals/globals.h"
#include "app/models/cart/mycart_model.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/dummy_data.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/models/booking_model.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/models/booking_screens.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/models/hotel_model.h"
#include "sim/central/hotel_bookings.h"
#include "tests/support/core_test_main.h"

#include <functional>

namespace {

// One field of a parsed record as text, by name.
QString fieldOf(const HotelModel &h, const QString &field)
{
    // Each entry is a function, so just the requested field is evaluated: rooms.at(0) is not
    // touched when a row asks for the id. The price is printed with one decimal, so 120 becomes
    // "120.0".
    const std::map<QString, std::function<QString()>> fields{
        {"id", [&] { return h.id; }},
        {"isFavourite", [&] { return QString::number(h.isFavourite); }},
        {"roomPrice", [&] { return QString::number(h.rooms.at(0).pricePerNight, 'f', 1); }},
        {"amenities",
         [&] {
             // The names are joined in list order, so one text comparison checks the content, the
             // count and the order.
             QStringList names;
             for (const Amenities &a : h.amenities)
                 names.append(a.name);
             return names.join(QLatin1Char(','));
         }},
    };
    // at() throws std::out_of_range for a name that is not in the map, so a new row needs its
    // field added above first.
    return fields.at(field)();
}

QString fieldOf(const HotelBookingModel &b, const QString &field)
{
    // Host and country come from the nested room and address, so these rows show that the inner
    // records were read too, not just the top level.
    const std::map<QString, std::function<QString()>> fields{
        {"id", [&] { return b.id; }},
        {"status", [&] { return QString::number(b.status); }},
        {"host", [&] { return b.room.sip_hostname; }},
        {"country", [&] { return b.address.country; }},
    };
    return fields.at(field)();
}

// The eleven names in table order. Both the amenities row of readers() and sampleTables() compare
// against this text, so a change to the sample table has to be repeated here.
const QString sampleAmenities =
    QStringLiteral("Ac,Blanket,Bottle,Free Breakfast,Free charger,Elevator,Geyser,Laundry,Room Service,Tv,Wifi");

} // namespace

// Covers the booking code that works without a page: the JSON readers, the cart, the sample
// tables, the screen steps and the start values. Most cases are table rows, where a _data function
// fills the columns and the function of the same name runs once for each row. The readers take a
// good simulator record and change one value, so a failure points at that value.
class TestBookingRecords final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function and before each data row, so a row never starts
    // from the screen names or the cart of the row before.
    void init() { Globals::resetForTests(); }

    // Each row changes one value of a good hotel or booking (a JSON pointer;
    // an empty value text removes the key) and says whether the record still
    // reads and, when it does, what one field holds.
    void readers_data()
    {
        // The column names and types must match the QFETCH calls in readers(), and each row
        // streams its values in this order.
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("pointer");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("reads");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");

        // An empty pointer leaves the record untouched, so this row proves that the unchanged
        // sample reads. The rows below rely on that.
        QTest::newRow("hotel as sent") << "hotel"
                                       << ""
                                       << "" << true << "id"
                                       << "h1";
        // The value text is parsed as JSON, so 7 without quotes is a number. The reader turns it
        // into the text "7" instead of refusing it.
        QTest::newRow("hotel id a number keeps its text") << "hotel"
                                                          << "/id"
                                                          << "7" << true << "id"
                                                          << "7";
        // The key is removed here, and the id becomes the four-letter text "null", not an empty
        // text. Code that looks for a missing id cannot test for empty.
        QTest::newRow("hotel without id reads null") << "hotel"
                                                     << "/id"
                                                     << "" << true << "id"
                                                     << "null";
        QTest::newRow("no isFavourite is false") << "hotel"
                                                 << "/isFavourite"
                                                 << "" << true << "isFavourite"
                                                 << "0";
        // The value text null stores a JSON null, unlike an empty value text, which removes the
        // key. Both end as false for this field.
        QTest::newRow("null isFavourite is false") << "hotel"
                                                   << "/isFavourite"
                                                   << "null" << true << "isFavourite"
                                                   << "0";
        // The quotes inside the raw string make this a JSON text, not a boolean. A missing flag is
        // forgiven, a flag of the wrong type is not.
        QTest::newRow("isFavourite a text fails") << "hotel"
                                                  << "/isFavourite"
                                                  << R"("true")" << false << ""
                                                  << "";
        // A whole number is accepted where a double is kept. The reverse is refused, as the
        // capacity row shows: 2.5 is not cut down to 2.
        QTest::newRow("room price an integer widens") << "hotel"
                                                      << "/rooms/0/pricePerNight"
                                                      << "120" << true << "roomPrice"
                                                      << "120.0";
        // An error in one room is not skipped over: it fails the whole hotel.
        QTest::newRow("room price a text fails the hotel") << "hotel"
                                                           << "/rooms/0/pricePerNight"
                                                           << R"("120")" << false << ""
                                                           << "";
        QTest::newRow("room capacity a float fails") << "hotel"
                                                     << "/rooms/0/capacity"
                                                     << "2.5" << false << ""
                                                     << "";
        QTest::newRow("no rooms fails") << "hotel"
                                        << "/rooms"
                                        << "" << false << ""
                                        << "";
        QTest::newRow("address a text fails") << "hotel"
                                              << "/address"
                                              << R"("1 Main St")" << false << ""
                                              << "";
        QTest::newRow("no address fails") << "hotel"
                                          << "/address"
                                          << "" << false << ""
                                          << "";
        // The hotel's own sale price has to be a text, whereas a room's price per night has to be
        // a number, so the same kind of value is refused in one place and needed in the other.
        QTest::newRow("hotel sale price validated as a text") << "hotel"
                                                              << "/salePricePerNight"
                                                              << "80" << false << ""
                                                              << "";
        QTest::newRow("a picture list holding a number fails") << "hotel"
                                                               << "/images"
                                                               << "[1]" << false << ""
                                                               << "";
        // Null is not treated alike everywhere: isFavourite falls back to false, but a null name
        // fails the record.
        QTest::newRow("null name fails") << "hotel"
                                         << "/name"
                                         << "null" << false << ""
                                         << "";
        // The list in the record is valid but ignored: "Pool" does not appear in the result, and
        // the eleven sample names do.
        QTest::newRow("amenities are always the sample list")
            << "hotel"
            << "/amenities"
            << R"([{"name":"Pool","icon":"p"}])" << true << "amenities" << sampleAmenities;

        QTest::newRow("booking as sent") << "booking"
                                         << ""
                                         << "" << true << "host"
                                         << "127.0.0.2";
        QTest::newRow("booking id a number") << "booking"
                                             << "/id"
                                             << "7" << true << "id"
                                             << "7";
        // The cost may arrive as a number in quotes. The status, 2 in the sample, is compared just
        // to show that the record was read.
        QTest::newRow("cost a numeric text") << "booking"
                                             << "/cost"
                                             << R"("240.5")" << true << "status"
                                             << "2";
        QTest::newRow("cost null fails") << "booking"
                                         << "/cost"
                                         << "null" << false << ""
                                         << "";
        QTest::newRow("cost absent fails") << "booking"
                                           << "/cost"
                                           << "" << false << ""
                                           << "";
        // A text is accepted for the cost when it holds a number, so "240.5" reads and "cheap"
        // fails.
        QTest::newRow("cost a word fails") << "booking"
                                           << "/cost"
                                           << R"("cheap")" << false << ""
                                           << "";
        QTest::newRow("check-in time no date-time fails") << "booking"
                                                          << "/checkInDateTime"
                                                          << R"("next Monday")" << false << ""
                                                          << "";
        // A room's status is a text while the booking's own status is a number. This row and the
        // next each give the other's type and must fail.
        QTest::newRow("room status a number fails") << "booking"
                                                    << "/room/status"
                                                    << "1" << false << ""
                                                    << "";
        QTest::newRow("booking status a text fails") << "booking"
                                                     << "/status"
                                                     << R"("2")" << false << ""
                                                     << "";
        QTest::newRow("no room host fails") << "booking"
                                            << "/room/sip_hostname"
                                            << "" << false << ""
                                            << "";
        QTest::newRow("no room fails") << "booking"
                                       << "/room"
                                       << "" << false << ""
                                       << "";
        QTest::newRow("booking address") << "booking"
                                         << "/address/country"
                                         << R"("Chile")" << true << "country"
                                         << "Chile";
    }

    void readers()
    {
        QFETCH(QString, record);
        QFETCH(QString, pointer);
        QFETCH(QString, value);
        QFETCH(bool, reads);
        QFETCH(QString, field);
        QFETCH(QString, expected);

        // The simulator's samples, which must read as they are.
        Json json = record == QLatin1String("hotel")
                        ? sim::HotelBookings::sampleHotel(QStringLiteral("h1"))
                        : sim::HotelBookings::sampleBooking(QStringLiteral("b1"), 2, QStringLiteral("127.0.0.2"));
        if (!pointer.isEmpty()) {
            // For "/room/sip_hostname" the parent pointer is "/room" and back() is "sip_hostname",
            // so the key is erased from the inner object. Removal works by key name, so such a row
            // must point at an object member, not at a list index.
            const Json::json_pointer at(ss(pointer));
            if (value.isEmpty())
                json[at.parent_pointer()].erase(at.back());
            else
                json[at] = Json::parse(ss(value));
        }
        // Reading the record and picking the field share one try block, because the reader reports
        // a bad record by throwing.
        try {
            const QString got = record == QLatin1String("hotel") ? fieldOf(HotelModel::fromJson(json), field)
                                                                 : fieldOf(HotelBookingModel::fromJson(json), field);
            QVERIFY2(reads, "the record should have failed");
            QCOMPARE(got, expected);
        } catch (const JsonReadError &e) {
            // Only JsonReadError counts as a refused record. Another exception type is not caught
            // here, so the readers have to report bad input with this one type.
            QVERIFY2(!reads, e.what());
        }
    }

    void notAnObjectFails()
    {
        // A list or a bare text in place of the object must give the readers' own error as well,
        // not a different exception from the JSON library.
        QVERIFY_THROWS_EXCEPTION(JsonReadError, HotelModel::fromJson(Json::array()));
        QVERIFY_THROWS_EXCEPTION(JsonReadError, HotelBookingModel::fromJson(Json("b1")));
    }

    // Steps "A2" set room A to 2; a lower-case letter is the same room id
    // given as a record with ten times the price, which the cart must ignore.
    void cart_data()
    {
        // The items column lists the expected rooms in cart order, each as its id followed by its
        // quantity. The total is the sum of price times quantity.
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("items");
        QTest::addColumn<double>("total");

        QTest::newRow("empty") << ""
                               << "" << 0.0;
        // Setting A again replaces its quantity, it does not add to it, and A stays ahead of B: 3
        // x 100 + 1 x 80 = 380.
        QTest::newRow("a change keeps the place") << "A2 B1 A3"
                                                  << "A3 B1" << 380.0;
        QTest::newRow("zero for a room not there changes nothing") << "A2 B1 C0"
                                                                   << "A2 B1" << 280.0;
        QTest::newRow("zero removes, the rest keep their order") << "A2 B1 C1 A0"
                                                                 << "B1 C1" << 130.0;
        // Removal forgets the place, so A comes back behind B: 1 x 80 + 2 x 100 = 280.
        QTest::newRow("removed and added again goes last") << "A1 B1 A0 A2"
                                                           << "B1 A2" << 280.0;
        // The second step brings room A at 1000, but the cart keeps the record stored first and
        // takes just the quantity: 3 x 100 = 300, not 3000.
        QTest::newRow("the first record stored stays") << "A2 a3"
                                                       << "A3" << 300.0;
        QTest::newRow("below zero removes") << "A2 A-1"
                                            << "" << 0.0;
    }

    void cart()
    {
        QFETCH(QString, steps);
        QFETCH(QString, items);
        QFETCH(double, total);

        // The prices differ, so a total that mixed up the rooms would not match.
        const std::map<QChar, double> prices{{'A', 100}, {'B', 80}, {'C', 50}};
        MyCartModel cart;
        for (const QString &step : steps.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            HotelRoomModel room;
            room.id = step.left(1).toUpper();
            // The id was upper-cased above, so the price lookup works for both cases. The letter
            // as written decides on the tenfold price: "a3" gives id A at 1000.
            room.pricePerNight = prices.at(room.id.at(0)) * (step.at(0).isLower() ? 10 : 1);
            // A sale price of 1 is a marker: if the total were built from it, "A2 B1" would give 3
            // instead of 280.
            room.salePricePerNight = 1;
            const qint64 quantity = step.mid(1).toLongLong();
            // A room is removed as the checkout removes it: by the record the cart holds.
            const MyCartItemModel *held = cart.items.find(room.id);
            // On removal the record passed in is part of the item being removed, so updateItem
            // must not depend on it once the item is gone. A room that is not in the cart has no
            // held record, and the fresh one is passed.
            cart.updateItem(held && quantity < 1 ? held->room : room, quantity);
        }
        QStringList got;
        // Iteration has to follow the order in which rooms were added, since the joined text is
        // compared as a whole. find() must also return the address of the stored item itself, not
        // of a copy.
        for (const auto &[id, item] : cart.items) {
            got.append(id + QString::number(item.quantity));
            QCOMPARE(cart.items.find(id), &item);
        }
        QCOMPARE(got.join(QLatin1Char(' ')), items);
        // Checks contains() for rooms that are absent as well as present. Searching the expected
        // text works because each id is one capital letter that appears nowhere else in it.
        for (const QString id : {"A", "B", "C"})
            QCOMPARE(cart.items.contains(id), items.contains(id));
        QCOMPARE(cart.total(), total);
    }

    void sampleTables()
    {
        QStringList amenities;
        for (const Amenities &a : amenitiesDummyData())
            amenities.append(a.name);
        // Compared as one text, so a reordered table fails as well as a changed name.
        QCOMPARE(amenities.join(QLatin1Char(',')), sampleAmenities);
        // Index 8 is the ninth name, "Room Service", so this ties the icon in the raw row to its
        // place in the list above.
        QCOMPARE(qs(Amenities::dummyData()[8]["icon"].get<std::string>()),
                 QStringLiteral("assets/hotel_booking/room-service.png"));

        const auto &places = hotelBookingLocationDummyData();
        QCOMPARE(places.size(), std::size_t(13));
        QCOMPARE(places.back().name, QStringLiteral("Oslo"));
        // The raw rows are kept in a variable because they are used twice: for the ids here and
        // for the pictures at the end.
        const Json placeRows = HotelBookingAppLocationModel::dummyData();
        QStringList firstIds;
        for (const Json &row : placeRows)
            if (row["id"] == "1")
                firstIds.append(qs(row["name"].get<std::string>()));
        // The id is not unique in this table: six of the thirteen places carry "1". A place
        // therefore cannot be found by its id alone.
        QCOMPARE(firstIds.join(QLatin1Char(',')),
                 QStringLiteral("Mexico City,Rome,Paris,North Island,Cairo,Port louis"));

        const auto &hotels = hotelsDummyData();
        QCOMPARE(hotels.size(), std::size_t(10));
        const HotelModel &first = hotels.front();
        QCOMPARE(first.id, QStringLiteral("1"));
        QCOMPARE(first.name, QStringLiteral("Grand Hotel Continental"));
        QCOMPARE(first.address.address, QStringLiteral("123 Main St, City, Country"));
        // The hotel price is a text here too, in line with the reader, which refuses a number for
        // the hotel's sale price.
        QCOMPARE(first.pricePerNight, QStringLiteral("100"));
        QVERIFY(first.isFavourite);
        QCOMPARE(first.images.size(), 4);
        // A sample hotel may have an empty room list, so code that shows these hotels cannot take
        // the first room for granted.
        QVERIFY(first.rooms.empty());
        QCOMPARE(hotels.back().id, QStringLiteral("10"));
        // The sample pictures are bundled, never fetched.
        for (const HotelModel &h : hotels)
            QVERIFY2(h.coverImage.startsWith(QLatin1String("assets/hotel_booking/")), qPrintable(h.coverImage));
        // The raw rows are checked apart from the hotels above, because a place's picture path is
        // read from the JSON and not from a model.
        for (const Json &row : placeRows)
            QVERIFY(row["image"].get<std::string>().starts_with("assets/hotel_booking/"));
    }

    // Steps: a name steps forward to it, "<" steps back.
    void screenSteps_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("previous");
        // Each forward step moves the current name to previous: after A the pair is A and empty,
        // after B it is B and A.
        QTest::newRow("forward") << "A B"
                                 << "B"
                                 << "A";
        // Going back makes the previous name current and empties previous, so B is not kept for a
        // later return.
        QTest::newRow("back") << "A B <"
                              << "A"
                              << "";
        // There is one step of memory. The first "<" gives A with an empty previous, and the
        // second moves that empty name into current.
        QTest::newRow("back twice goes to the empty name") << "A B < <"
                                                           << ""
                                                           << "";
        // After the step back the pair is A and empty, so C follows A as if B had not been
        // visited.
        QTest::newRow("forward after back") << "A B < C"
                                            << "C"
                                            << "A";
    }

    void screenSteps()
    {
        QFETCH(QString, steps);
        QFETCH(QString, current);
        QFETCH(QString, previous);
        // An empty optional asks for the step back and a name asks for the step forward. The steps
        // work on Globals, which init() has emptied, so the first name always finds an empty
        // current screen.
        for (const QString &step : steps.split(QLatin1Char(' ')))
            bookingScreens::step(step == QLatin1String("<") ? std::optional<QString>() : step);
        QCOMPARE(Globals::currentBookingScreen, current);
        QCOMPARE(Globals::previousBookingScreen, previous);
    }

    void startValues()
    {
        // Nothing is set before these checks, so they see what resetForTests() leaves behind.
        QVERIFY(Globals::my_cart.items.empty());
        QCOMPARE(Globals::selected_booking_hotel.id, QString());
        // A hotel that was not read from a record still carries eleven amenities, the size of the
        // sample list, so this list cannot tell whether a hotel was chosen. The empty id can.
        QCOMPARE(Globals::selected_booking_hotel.amenities.size(), std::size_t(11));
        QCOMPARE(Globals::selected_booking_hotel_room.pricePerNight, 0.0);
        QCOMPARE(Globals::currentBookingScreen, QString());
        QCOMPARE(Globals::previousBookingScreen, QString());
        QCOMPARE(Globals::bookingsTabFilter, 1);
        // -1 lies outside every list, whereas 0 would point at the first entry.
        QCOMPARE(Globals::selected_booking_index, -1);
    }
};

QUORVEL_CORE_TEST_MAIN(TestBookingRecords)
#include "tst_booking_records.moc"
