// libFuzzer target for the records the app reads from outside JSON: the
// central API's and the PBX API's answers, the booking service's records and
// the stored device record. Whatever the text, a reader gives its record or
// throws (JsonReadError, or a row's own refusal), which its caller turns into
// the neutral result; a crash, a leak or undefined behaviour is a fault.
#include "app/models/QvInboxModel.h"
#include "app/models/accountEditSettings.h"
#include "app/models/currencyModel.h"
#include "app/models/deviceModel.h"
#include "app/models/fileModel.h"
#include "app/models/myAccountModel.h"
#include "app/models/myContact/contactPhoneModel.h"
#include "app/models/myDriveFilePickerSettings.h"
#include "app/models/myPhone/extensionModel.h"
#include "app/models/myPhone/moreExtensionsModel.h"
#include "app/models/myPhone/moreQvUsersModel.h"
#include "app/models/myPhone/pbxCDRModel.h"
#include "app/models/myPhone/qvUserModel.h"
#include "app/models/myPhone/sipChannelModel.h"
#include "app/models/myPhone/typeAheadContactModel.h"
#include "app/models/myPhone/typeAheadExtensionModel.h"
#include "app/models/qvMessageModel.h"
#include "app/models/sip/callRate.h"
#include "app/models/user.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/models/booking_model.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/models/hotel_booking_location_model.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/models/hotel_model.h"
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/models/hotel_room_model.h"
#include "app/zeph_kit_core/model/category.h"
#include "app/zeph_kit_core/model/overall_rating_overview_model.h"
#include "app/zeph_kit_core/model/review.h"

#include <cstdint>
#include <exception>

namespace {

template <typename Read> void tryRead(Read read)
{
    try {
        read();
    } catch (const std::exception &) {
    }
}

// Every reader on one value.
void readAll(const Json &json)
{
    const QString host = QStringLiteral("pbx.example");
    tryRead([&] { (void)NameModel::fromJson(json); });
    tryRead([&] { (void)AddressModel::fromJson(json); });
    tryRead([&] { (void)PhoneModel::fromJson(json); });
    tryRead([&] { (void)EmailModel::fromJson(json); });
    tryRead([&] { (void)PhotoModel::fromJson(json); });
    tryRead([&] { (void)IDModel::fromJson(json); });
    tryRead([&] { (void)CompanyModel::fromJson(json); });
    tryRead([&] { (void)SexModel::fromJson(json); });
    tryRead([&] { (void)DOBModel::fromJson(json); });
    tryRead([&] { (void)UserProfileModel::fromJson(json); });
    tryRead([&] { (void)UserModel::fromJson(json); });
    tryRead([&] { (void)PaypalModel::fromJson(json); });
    tryRead([&] { (void)CreditCardModel::fromJson(json); });
    tryRead([&] { (void)CreditCardType::fromJson(json); });
    tryRead([&] { (void)MyAccountModel::fromJson(json); });
    tryRead([&] { (void)AccountEditSettings::fromJson(json); });
    tryRead([&] { (void)CurrencyModel::fromJson(json); });
    tryRead([&] { (void)CallRate::fromJson(json); });
    tryRead([&] { (void)FileModel::fromJson(json); });
    tryRead([&] { (void)MyDriveFilePickerSettings::fromJson(json); });
    tryRead([&] { (void)QvMessageModel::fromJson(json); });
    tryRead([&] { (void)QvInboxModel::fromJson(json); });
    tryRead([&] { (void)ContactPhoneModel::fromJson(json); });
    tryRead([&] { (void)DeviceModel::fromJson(json); });
    tryRead([&] { (void)ExtensionModel::fromJson(json); });
    tryRead([&] { (void)MoreExtensionsModel::fromJson(json); });
    tryRead([&] { (void)QvUserModel::fromJson(host, json); });
    tryRead([&] { (void)MoreQvUsersModel::fromJson(host, json); });
    tryRead([&] { (void)PBXCDRModel::fromJson(json); });
    tryRead([&] { (void)SipChannelModel::fromJson(json); });
    tryRead([&] { (void)TypeAheadContactModel::fromJson(json); });
    tryRead([&] { (void)TypeAheadExtensionModel::fromJson(json); });
    tryRead([&] { (void)hotel_booking::AddressModel::fromJson(json); });
    tryRead([&] { (void)Amenities::fromJson(json); });
    tryRead([&] { (void)HotelModel::fromJson(json); });
    tryRead([&] { (void)HotelRoomModel::fromJson(json); });
    tryRead([&] { (void)HotelBookingRoomModel::fromJson(json); });
    tryRead([&] { (void)HotelBookingModel::fromJson(json); });
    tryRead([&] { (void)HotelBookingAppLocationModel::fromJson(json); });
    tryRead([&] { (void)CategoryModel::fromJson(json); });
    tryRead([&] { (void)ReviewModel::fromJson(json); });
    tryRead([&] { (void)OverallRatingModel::fromJson(json); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const Json json =
        parseJsonOrDiscarded(QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)));
    if (json.is_discarded())
        return 0;
    readAll(json);
    // Lists arrive as arrays of records, and answers wrap their records.
    if (json.is_array() || json.is_object()) {
        for (const Json &member : json)
            readAll(member);
    }
    return 0;
}
