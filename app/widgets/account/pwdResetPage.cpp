#include "app/widgets/account/pwdResetPage.h"

#include "app/zeph_kit_core/helper/navigation_service.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

PwdResetPage::PwdResetPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PwdResetPage"));
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->addStretch();
    auto *title = new QLabel(tr("Password Reset"), this);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    auto *cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    connect(cancel, &QPushButton::clicked, this, [this] { NavigationService::instance().closePopup(this); });
    layout->addWidget(cancel, 0, Qt::AlignHCenter);
    layout->addStretch();
}
