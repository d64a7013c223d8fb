#include "app/widgets/login/loginPage2.h"

#include <QLabel>
#include <QVBoxLayout>

LoginPage2::LoginPage2(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("LoginPage2"));
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(tr("Sign in"), this);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
}
