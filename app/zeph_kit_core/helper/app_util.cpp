#include "app/zeph_kit_core/helper/app_util.h"

#include <QWidget>

namespace AppUtil {

int width(const QWidget *context)
{
    return context ? context->window()->width() : 0;
}

int height(const QWidget *context)
{
    return context ? context->window()->height() : 0;
}

} // namespace AppUtil
