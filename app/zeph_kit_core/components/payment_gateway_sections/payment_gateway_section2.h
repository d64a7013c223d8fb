#pragma once

#include <QString>
#include <QWidget>

#include <functional>

enum class PaymentGateway { applePay, creditCard, paypal, cashOnDelivery, razorpay, netbanking };

[[nodiscard]] QString toString(PaymentGateway gateway);

class ZKTapTarget;

// The payment-method chooser: six white rows 50 high, each with its picture
// (20 by 20, own colours), 25 of space, the looked-up label and a next
// arrow. A tap on a row reports its method, and nothing else.
class ZKPaymentGatewaySection2 : public QWidget {
    Q_OBJECT
public:
    explicit ZKPaymentGatewaySection2(std::function<void(PaymentGateway)> onSelected, QWidget *parent = nullptr);

    [[nodiscard]] ZKTapTarget *row(PaymentGateway gateway) const;

private:
    QWidget *paymentTile(const QString &label, const QString &asset);

    std::function<void(PaymentGateway)> _onSelected;
    QList<ZKTapTarget *> _rows;
};
