#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/generic_components/hotel_errors.h"

#include "app/ui/snackBar.h"
#include "base/console.h"
#include "base/endpoints.h"

namespace hotelErrors {

QString snackText()
{
    return QStringLiteral("There was an error processing your request. Admin has been notified. "
                          "Please try again later or email ") +
           Endpoints::supportEmail();
}

void showSnack(const QWidget *context)
{
    SnackBar::show(context, snackText());
}

void printException(const std::exception &e)
{
    print(QStringLiteral("129.1: ex=") + QString::fromUtf8(e.what()));
    // C++ keeps no trace of where an exception was raised.
    print(QStringLiteral("129.2: stacktrace=(not kept)"));
}

} // namespace hotelErrors
