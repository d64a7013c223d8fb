#include "app/zeph_kit_core/components/search_bar/zk_search_bar_type1.h"

#include "app/zeph_kit_core/components/search_bar/search_field.h"
#include "app/zeph_kit_core/extensions/widget_extension/gesture_extension.h"
#include "app/zeph_kit_core/helper/navigation_service.h"
#include "app/zeph_kit_core/theme/kit_theme.h"
#include "app/zeph_kit_core/theme/theme_icon.h"

#include <QHBoxLayout>
#include <QLineEdit>

namespace {
const QColor kHintColor = ZKPalette::argb(0xFF1B1212);
constexpr double kBackIconSize = 24;
} // namespace

ZKSearchBarType1::ZKSearchBarType1(std::optional<bool> showBack, std::optional<double> radius, int padding, int height,
                                   double borderWidth, double iconSize, QWidget *parent)
    : ZKBox(parent)
{
    setFill(ZKPalette::lightFill);
    setBorder(ZKPalette::accent, borderWidth);
    setRadius(radius.value_or(5));
    setFixedHeight(height);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(padding, padding, padding, padding);
    row->setSpacing(0);
    if (showBack.value_or(false)) {
        _back = GestureExtension::tapGesture(new ZKIconWidget(ZKIcon::backArrow, kBackIconSize, ZKPalette::accent),
                                             [] { NavigationService::instance().goBack(); });
        _back->setObjectName(QStringLiteral("searchBack"));
        _back->setCursor(Qt::PointingHandCursor);
        row->addWidget(_back, 0, Qt::AlignVCenter);
    }
    row->addSpacing(16);
    _field = makeSearchField(std::nullopt, ZKPalette::darkText, kHintColor, this);
    row->addWidget(_field, 1, Qt::AlignVCenter);
    row->addSpacing(16);
    row->addWidget(new ZKIconWidget(ZKIcon::search, iconSize), 0, Qt::AlignVCenter);
    row->addSpacing(16);
}
