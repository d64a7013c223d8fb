#pragma once

#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/generic_components/flow_screen.h"

// The cart, a bill and the cancellation terms under the title bar "Check
// out", with "Back" and "Make payment"; the payment shows under the same bar.
class Checkout final : public FlowScreen {
    Q_OBJECT
public:
    explicit Checkout(QWidget *parent = nullptr);

protected:
    QWidget *build() override;

private:
    QWidget *itemsInCart();
    QWidget *billDetailView();
    QWidget *cancellationPolicy();
    QWidget *footer();
    void remove(const QString &roomId);
};
