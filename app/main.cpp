#include "app/main.h"

#include <QLabel>

QWidget *appMain()
{
    auto *root = new QLabel(QStringLiteral("Quorvel"));
    root->setAlignment(Qt::AlignCenter);
    return root;
}
