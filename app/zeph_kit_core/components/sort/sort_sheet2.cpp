#include "app/zeph_kit_core/components/sort/sort_sheet2.h"

#include "app/zeph_kit_core/components/checkbox/checkbox_with_title2.h"
#include "app/zeph_kit_core/components/common_components.h"
#include "app/zeph_kit_core/components/custom_texts.h"
#include "app/zeph_kit_core/helper/navigation_service.h"
#include "app/zeph_kit_core/helper/text_lookup.h"

#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

ZKSortSheet2::ZKSortSheet2(const QStringList &options, std::function<void(std::optional<QString>)> onSelected,
                           QWidget *parent)
    : QWidget(parent), _onSelected(std::move(onSelected))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addSpacing(20);
    column->addWidget(new BaseText(zkTr("Sort"), 20, {.weight = 700, .align = Qt::AlignHCenter}));
    column->addSpacing(25);
    column->addWidget(common_components::divider(0.5, ZKPalette::grey));

    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 100);
    rows->setSpacing(0);
    for (const QString &option : options) {
        auto *holder = new QWidget;
        holder->setFixedHeight(ZKSizes::listRowHeight);
        auto *line = new QVBoxLayout(holder);
        line->setContentsMargins(0, 0, 0, 0);
        const QPointer<QWidget> context(holder);
        auto *row = new ZKCheckboxWithTitle2(option, false, [this, option, context](bool ticked) {
            if (_onSelected)
                _onSelected(ticked ? std::optional<QString>(option) : std::nullopt);
            if (context)
                NavigationService::instance().closePopup(context);
        });
        line->addWidget(row, 0, Qt::AlignVCenter);
        _rows << row;
        rows->addWidget(holder);
    }
    rows->addStretch(1);

    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(list);
    scroll->viewport()->setAutoFillBackground(false);
    list->setAutoFillBackground(false);
    column->addWidget(scroll, 1);
}
