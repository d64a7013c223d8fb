#include "app/zeph_kit_core/screens/empty_screens/empty_screen5.h"

#include "app/zeph_kit_core/components/buttons/zk_buttons.h"
#include "app/zeph_kit_core/components/custom_texts.h"
#include "app/zeph_kit_core/components/image/image1.h"
#include "app/zeph_kit_core/extensions/widget_extension/generic_widget_extension.h"
#include "app/zeph_kit_core/theme/kit_theme.h"

#include <QPainter>
#include <QVBoxLayout>

namespace {

class AccentBox final : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), ZKPalette::accent); }
};

} // namespace

ZKEmptyScreen5::ZKEmptyScreen5(const ZKEmptyScreenData &data, std::function<void()> onOk, std::function<void()> onBack,
                               QWidget *parent)
    : QWidget(parent)
{
    // The veil spans the whole page, whatever its size.
    _background = PinchZoomImageExtension::overlay(new AccentBox, QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    _background->setParent(this);

    _content = new QWidget(this);
    auto *column = new QVBoxLayout(_content);
    column->setContentsMargins(16, 0, 16, 0);
    column->setSpacing(0);
    column->addStretch(1);
    column->addWidget(new ZKImage1(data.image, 200, 200, BoxFit::cover), 0, Qt::AlignHCenter);
    column->addSpacing(50);
    column->addWidget(
        new Heading4Text(data.title, {.weight = 900, .color = ZKPalette::white, .align = Qt::AlignHCenter}));
    column->addSpacing(20);
    column->addWidget(
        new Heading6Text(data.message, {.weight = 300, .color = ZKPalette::white, .align = Qt::AlignHCenter}));
    column->addStretch(1);
    _ok = new ZKButton(ZKButtonStyle::style1, data.okLabel, std::move(onOk));
    column->addWidget(_ok);
    column->addSpacing(20);
    _back = new ZKButton(
        ZKButtonStyle::style1, data.backLabel,
        [onBack = std::move(onBack)] {
            if (onBack)
                onBack();
        },
        {.backgroundColor = ZKPalette::white, .textColor = ZKPalette::accent, .borderColor = ZKPalette::darkBorder});
    column->addWidget(_back);
    column->addSpacing(50);
}

QSize ZKEmptyScreen5::sizeHint() const
{
    return _content->sizeHint();
}

void ZKEmptyScreen5::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), ZKPalette::white);
}

void ZKEmptyScreen5::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _background->setGeometry(rect());
    _content->setGeometry(rect());
}
