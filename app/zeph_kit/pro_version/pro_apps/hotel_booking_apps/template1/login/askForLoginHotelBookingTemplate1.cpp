#include "app/zeph_kit/pro_version/pro_apps/hotel_booking_apps/template1/login/askForLoginHotelBookingTemplate1.h"

#include "app/globals/bus_actions.h"
#include "app/globals/bus_message.h"
#include "app/globals/globals.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

AskForLoginHotelBookingTemplate1::AskForLoginHotelBookingTemplate1(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("AskForLoginHotelBookingTemplate1"));
    auto *layout = new QVBoxLayout(this);
    layout->addStretch(1);

    // The title comes from the server: never read as markup.
    _heading = new QLabel(Globals::introTitle, this);
    _heading->setTextFormat(Qt::PlainText);
    _heading->setAlignment(Qt::AlignCenter);
    _heading->setWordWrap(true);
    QFont font = _heading->font();
    font.setPointSizeF(font.pointSizeF() * 1.6);
    font.setBold(true);
    _heading->setFont(font);
    layout->addWidget(_heading);

    _login = new QPushButton(tr("Login"), this);
    connect(_login, &QPushButton::clicked, this,
            [] { Globals::app().mainStreamController.post(busMessage(BusAction::show_login)); });
    layout->addWidget(_login, 0, Qt::AlignHCenter);
    layout->addStretch(1);
}
