#include "app/zeph_kit_core/components/common_components.h"

#include "app/zeph_kit_core/components/custom_texts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include <cmath>

ZKDivider::ZKDivider(double height, const QColor &color, QWidget *parent)
    : QWidget(parent), _height(std::max(0.0, height)), _color(color)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(int(std::ceil(_height)));
}

QSize ZKDivider::sizeHint() const
{
    return {0, int(std::ceil(_height))};
}

void ZKDivider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRectF(0, 0, width(), _height), _color);
}

namespace common_components {

QWidget *chargeRow(const QString &label)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(makeAppText(label, 14, 700, ZKPalette::darkText));
    layout->addSpacing(25);
    layout->addStretch(1);
    QLabel *amount = makeAppText(QStringLiteral("$10"), 14, 600, ZKPalette::darkText);
    amount->setObjectName(QStringLiteral("amount"));
    layout->addWidget(amount);
    return row;
}

ZKDivider *divider(double height, const QColor &color)
{
    return new ZKDivider(height, color);
}

} // namespace common_components
