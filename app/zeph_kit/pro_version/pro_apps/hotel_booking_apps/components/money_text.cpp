/*
 * Leaves the formatting of amounts to the kit's shared number formatter.
 */
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/components/money_text.h"

#include "app/zeph_kit_core/helper/number_text.h"

QString moneyText(double amount)
{
    return zkNumberText(amount);
}
