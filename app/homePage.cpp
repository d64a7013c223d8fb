#include "app/homePage.h"

#include <QLabel>
#include <QVBoxLayout>

HomePageWidget::HomePageWidget(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("HomePageWidget"));
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(QStringLiteral("Quorvel"), this);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
}
