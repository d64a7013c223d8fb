#pragma once

#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/generic_components/flow_screen.h"

#include <QCoro/QCoroTask>

class QTextDocument;
class ZKPaymentGatewaySection2;

// The last screen of the booking flow: any payment method books the cart
// ("ADD_BOOKING"); no payment is taken and the method is not sent. Success
// asks the shell for the bookings ("RELOAD_BOOKINGS"), a refusal shows the
// error snack; "Cancel" asks the shell to rebuild, which ends the flow.
class MakePayment final : public FlowScreen {
    Q_OBJECT
public:
    explicit MakePayment(QWidget *parent = nullptr);

    [[nodiscard]] bool isBusy() const { return _busy; }
    [[nodiscard]] ZKPaymentGatewaySection2 *methods() const { return _methods; }

protected:
    QWidget *build() override;

private:
    QWidget *_buildBody();
    QWidget *_buildDefaultView();
    QWidget *addCreditCard();
    QWidget *netBanking();
    QWidget *footer();
    void _onMethodChosen();
    void _onCancel();
    [[nodiscard]] static QCoro::Task<void> _book(QPointer<MakePayment> page);
    [[nodiscard]] static QCoro::Task<bool> _sendPayment();

    bool _busy = false;
    QString _subScreen;
    ZKPaymentGatewaySection2 *_methods = nullptr;
};

// The card form shown in the payment page: four fields whose entries are
// never read, logged, stored or sent; they go with the form.
class AddNewCardScreen final : public QWidget {
    Q_OBJECT
public:
    explicit AddNewCardScreen(QWidget *parent = nullptr);

private:
    QTextDocument *_cardNumber;
    QTextDocument *_nameOnCard;
    QTextDocument *_expiry;
    QTextDocument *_cardCode;
};
