#include "app/zeph_kit_core/components/navigation_bar.h"

#include "app/zeph_kit_core/components/custom_texts.h"
#include "app/zeph_kit_core/extensions/widget_extension/generic_widget_extension.h"
#include "app/zeph_kit_core/theme/theme_icon.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

BackNavigationBar::BackNavigationBar(std::optional<QString> title, bool centerTitle, int preferredHeight,
                                     QWidget *parent)
    : QWidget(parent), _preferredHeight(preferredHeight)
{
    auto *rowWidget = new QWidget;
    auto *row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    _back = NavigationExtension::goBack(new ZKIconWidget(ZKIcon::backArrow, 20, ZKPalette::slate));
    row->addWidget(_back, 0, Qt::AlignVCenter);

    QWidget *titleView = nullptr;
    if (title) {
        _titleTarget = NavigationExtension::goBack(new BaseText(*title, 16, {.weight = 600}));
        titleView = _titleTarget;
    } else {
        titleView = new QWidget;
    }
    if (centerTitle) {
        row->addStretch(1);
        row->addWidget(titleView, 0, Qt::AlignVCenter);
        row->addStretch(1);
        row->addSpacing(20);
    } else {
        row->addSpacing(20);
        row->addWidget(titleView, 0, Qt::AlignVCenter);
        row->addSpacing(20);
        row->addStretch(1);
    }

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(PaddingExtension::tp(PaddingExtension::hp(rowWidget, 16), 60));
    layout->addStretch(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(std::max(_preferredHeight, layout->sizeHint().height()));
}

void BackNavigationBar::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), ZKPalette::white);
}

TitleNavigationBar::TitleNavigationBar(const QString &title, int preferredHeight, QWidget *parent)
    : QWidget(parent), _preferredHeight(preferredHeight)
{
    _title = new BaseText(title, 16, {.weight = 900, .align = Qt::AlignHCenter});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 16);
    layout->addStretch(1);
    layout->addWidget(_title);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(std::max(_preferredHeight, layout->sizeHint().height()));
}

void TitleNavigationBar::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), ZKPalette::white);
}
