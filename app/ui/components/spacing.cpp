#include "app/ui/components/spacing.h"

#include <cmath>

VerticalSpacing::VerticalSpacing(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("VerticalSpacing"));
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

HorizontalSpacing::HorizontalSpacing(double width, QWidget *parent) : QWidget(parent), _width(width)
{
    setObjectName(QStringLiteral("HorizontalSpacing"));
    setFixedWidth(int(std::lround(width)));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
}

QSize HorizontalSpacing::sizeHint() const
{
    return {int(std::lround(_width)), 0};
}
