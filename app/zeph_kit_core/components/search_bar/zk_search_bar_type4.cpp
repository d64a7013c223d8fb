#include "app/zeph_kit_core/components/search_bar/zk_search_bar_type4.h"

#include "app/zeph_kit_core/components/search_bar/search_field.h"
#include "app/zeph_kit_core/extensions/widget_extension/gesture_extension.h"
#include "app/zeph_kit_core/theme/kit_theme.h"
#include "app/zeph_kit_core/theme/theme_icon.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLineEdit>

ZKSearchBarType4::ZKSearchBarType4(std::function<void(const QString &)> onChanged,
                                   std::function<void(const QString &)> onSubmit, double radius, int height,
                                   double iconSize, double borderWidth, double shadowOpacity, QWidget *parent)
    : ZKBox(parent), _onChanged(std::move(onChanged)), _onSubmit(std::move(onSubmit))
{
    setFill(ZKPalette::lightFill);
    setBorder(ZKPalette::accent, borderWidth);
    setRadius(radius);
    setFixedHeight(height);
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, qRound(255 * std::clamp(shadowOpacity, 0.0, 1.0))));
    shadow->setOffset(0, 2);
    shadow->setBlurRadius(4);
    setGraphicsEffect(shadow);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 0, 0);
    row->setSpacing(0);
    _icon = GestureExtension::tapGesture(new ZKIconWidget(ZKIcon::search, iconSize), [this] {
        if (_lastText && _lastText->size() > 2 && _onChanged)
            _onChanged(*_lastText);
    });
    _icon->setObjectName(QStringLiteral("searchIcon"));
    row->addWidget(_icon, 0, Qt::AlignVCenter);
    _field = makeSearchField(16, ZKPalette::darkText, ZKPalette::darkText, this);
    row->addWidget(_field, 1, Qt::AlignVCenter);

    connect(_field, &QLineEdit::textEdited, this, [this](const QString &text) {
        _lastText = text;
        if (_onChanged)
            _onChanged(text);
    });
    connect(_field, &QLineEdit::returnPressed, this, [this] {
        if (_onSubmit)
            _onSubmit(_field->text());
    });
}
