#include "app/zeph_kit_core/components/payment_gateway_sections/payment_gateway_section2.h"

#include "app/zeph_kit_core/components/custom_texts.h"
#include "app/zeph_kit_core/components/image/image1.h"
#include "app/zeph_kit_core/extensions/widget_extension/gesture_extension.h"
#include "app/zeph_kit_core/helper/text_lookup.h"
#include "app/zeph_kit_core/theme/theme_icon.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <array>

namespace {

struct Method {
    PaymentGateway value;
    const char *name;
    const char *label;
    const char *asset;
};

constexpr std::array<Method, 6> methods{{
    {PaymentGateway::applePay, "applePay", QT_TRANSLATE_NOOP("ZephKit", "Apple Pay"), "assets/payment/applePay.png"},
    {PaymentGateway::creditCard, "creditCard", QT_TRANSLATE_NOOP("ZephKit", "Credit card"),
     "assets/payment/credit-card.png"},
    {PaymentGateway::paypal, "paypal", QT_TRANSLATE_NOOP("ZephKit", "Paypal"), "assets/payment/paypal.png"},
    {PaymentGateway::cashOnDelivery, "cashOnDelivery", QT_TRANSLATE_NOOP("ZephKit", "Cash"), "assets/payment/cash.png"},
    {PaymentGateway::razorpay, "razorpay", QT_TRANSLATE_NOOP("ZephKit", "Razorpay"), "assets/payment/razorpay.png"},
    {PaymentGateway::netbanking, "netbanking", QT_TRANSLATE_NOOP("ZephKit", "Netbanking"),
     "assets/payment/online-banking.png"},
}};

class WhiteRow final : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), ZKPalette::white); }
};

} // namespace

QString toString(PaymentGateway gateway)
{
    return QStringLiteral("PaymentGateway.") + QString::fromLatin1(methods[std::size_t(gateway)].name);
}

ZKPaymentGatewaySection2::ZKPaymentGatewaySection2(std::function<void(PaymentGateway)> onSelected, QWidget *parent)
    : QWidget(parent), _onSelected(std::move(onSelected))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (const Method &method : methods) {
        const PaymentGateway value = method.value;
        ZKTapTarget *row = GestureExtension::tapGesture(
            paymentTile(zkTr(method.label), QString::fromLatin1(method.asset)), [this, value] {
                if (_onSelected)
                    _onSelected(value);
            });
        _rows << row;
        column->addWidget(row);
    }
    column->addStretch(1);
}

ZKTapTarget *ZKPaymentGatewaySection2::row(PaymentGateway gateway) const
{
    return _rows.value(int(gateway));
}

QWidget *ZKPaymentGatewaySection2::paymentTile(const QString &label, const QString &asset)
{
    auto *tile = new WhiteRow;
    tile->setFixedHeight(ZKSizes::listRowHeight);
    auto *row = new QHBoxLayout(tile);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(new ZKImage1(asset, 20, 20), 0, Qt::AlignVCenter);
    row->addSpacing(25);
    row->addWidget(new BaseText(label, 14, {.weight = 600}), 1, Qt::AlignVCenter);
    row->addWidget(new ZKIconWidget(ZKIcon::nextArrow), 0, Qt::AlignVCenter);
    return tile;
}
