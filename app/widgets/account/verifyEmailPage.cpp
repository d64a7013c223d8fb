#include "app/widgets/account/verifyEmailPage.h"

#include "app/zeph_kit_core/helper/navigation_service.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

VerifyEmailPage::VerifyEmailPage(const QString &emailaddress, QWidget *parent)
    : QWidget(parent), _emailaddress_value(emailaddress)
{
    setObjectName(QStringLiteral("VerifyEmailPage"));
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->addStretch();
    auto *title = new QLabel(tr("Email Verification"), this);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    auto *address = new QLabel(this);
    address->setTextFormat(Qt::PlainText);
    address->setText(_emailaddress_value);
    address->setAlignment(Qt::AlignCenter);
    layout->addWidget(address);
    auto *back = new QPushButton(tr("Back"), this);
    back->setObjectName(QStringLiteral("backButton"));
    connect(back, &QPushButton::clicked, this, [this] { NavigationService::instance().closePopup(this); });
    layout->addWidget(back, 0, Qt::AlignHCenter);
    layout->addStretch();
}
