/*
 * Wraps two kit input fields, each with style5 fixed, in plain widgets, so that callers give only
 * the document, the hint and, for the text field, a title and line limit.
 */
#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/components/app_text_field.h"

#include "app/zeph_kit_core/components/form_fields/input_field.h"
#include "app/zeph_kit_core/components/form_fields/rounded_input_mobile_number_field.h"

#include <QVBoxLayout>

namespace {

// The layout belongs to the holder and makes the field follow its size; zero margins let it fill
// the holder completely.
void hold(QWidget *holder, QWidget *field)
{
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(field);
}

} // namespace

AppTextField::AppTextField(QTextDocument *controller, const QString &hint, std::optional<QString> title,
                           std::optional<int> maxLines, QWidget *parent)
    : QWidget(parent)
{
    hold(this, new ZKFormTextField(controller, hint, std::move(title), maxLines, FormFieldStyle::style5, this));
}

AppMobileTextField::AppMobileTextField(QTextDocument *controller, const QString &hint, QWidget *parent)
    : QWidget(parent)
{
    hold(this, new ZKFormFieldMobileTextField(controller, hint, FormFieldStyle::style5, this));
}
