#include "app/zeph_kit_core/components/section_headings/section_headings.h"

#include "app/zeph_kit_core/components/custom_texts.h"
#include "app/zeph_kit_core/extensions/widget_extension/gesture_extension.h"
#include "app/zeph_kit_core/helper/text_lookup.h"
#include "app/zeph_kit_core/theme/kit_theme.h"

#include <QHBoxLayout>
#include <QLabel>

namespace section_headings {
namespace {

QWidget *heading(std::function<void()> onTap, const QString &title, double titleSize, Qt::Alignment rowAlign)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(makeAppText(title, titleSize, 700, ZKPalette::darkText), 0, rowAlign);
    layout->addStretch(1);
    QLabel *link = makeAppText(zkTr("See All"), ZKSizes::appDefaultTextSize, 600, ZKPalette::darkText);
    link->setObjectName(QStringLiteral("seeAll"));
    layout->addWidget(GestureExtension::tapGesture(link, std::move(onTap)), 0, rowAlign);
    return row;
}

} // namespace

QWidget *headingType2(std::function<void()> onTap, const QString &title)
{
    return heading(std::move(onTap), title, 25, Qt::AlignVCenter);
}

QWidget *headingType6(std::function<void()> onTap, const QString &title)
{
    return heading(std::move(onTap), title, 20, Qt::AlignTop);
}

} // namespace section_headings
