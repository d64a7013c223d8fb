#include "app/widgets/emptyPage.h"

EmptyPage::EmptyPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("EmptyPage"));
}
