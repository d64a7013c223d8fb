#include "app/zeph_kit_core/components/buttons/zk_buttons.h"

#include "app/zeph_kit_core/extensions/widget_extension/decoration_extension.h"
#include "app/zeph_kit_core/theme/kit_fonts.h"
#include "app/zeph_kit_core/theme/kit_theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

QString toString(ZKButtonStyle)
{
    return QStringLiteral("ZKButtonStyle.style1");
}

ButtonType1::ButtonType1(const QString &title, std::function<void()> onTap, const ZKButtonOptions &options,
                         QWidget *parent)
    : ZKTapTarget(
          nullptr,
          [disabled = options.isDisabled, onTap = std::move(onTap)] {
              if (!disabled && onTap)
                  onTap();
          },
          parent),
      _title(title), _options(options)
{
    setFixedHeight(ZKSizes::buttonHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(_options.isDisabled ? Qt::ArrowCursor : Qt::PointingHandCursor);
    // The focus ring follows the button's own rounding.
    setProperty("zkFocusRadius", radius());
    if (_options.isDisabled)
        setFocusPolicy(Qt::NoFocus);
}

double ButtonType1::radius() const
{
    return _options.radius.value_or(ZKSizes::buttonRadius);
}

QColor ButtonType1::fillColor() const
{
    return _options.isDisabled ? _options.disabledBackgroundColor.value_or(ZKPalette::grey)
                               : _options.backgroundColor.value_or(ZKPalette::accent);
}

QColor ButtonType1::titleColor() const
{
    return _options.isDisabled ? _options.disabledTextColor.value_or(ZKPalette::white)
                               : _options.textColor.value_or(ZKPalette::white);
}

QSize ButtonType1::sizeHint() const
{
    const QFontMetrics metrics(ZKFonts::text(ZKSizes::buttonTitleSize, ZKSizes::buttonTitleWeight));
    return {metrics.horizontalAdvance(_title) + 2 * ZKSizes::buttonSidePadding, ZKSizes::buttonHeight};
}

void ButtonType1::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    const double r = std::min({radius(), box.width() / 2, box.height() / 2});
    QPainterPath path;
    path.addRoundedRect(box, r, r);
    painter.fillPath(path, fillColor());
    painter.setFont(ZKFonts::text(ZKSizes::buttonTitleSize, ZKSizes::buttonTitleWeight));
    painter.setPen(titleColor());
    const QRectF text = box.adjusted(ZKSizes::buttonSidePadding, 0, -ZKSizes::buttonSidePadding, 0);
    painter.drawText(text, Qt::AlignCenter | Qt::TextSingleLine, _title);
}

ZKButton::ZKButton(ZKButtonStyle, const QString &title, std::function<void()> onTap, const ZKButtonOptions &options,
                   QWidget *parent)
    : QWidget(parent)
{
    _button = buttonBuilder(title, std::move(onTap), options);
    QWidget *view = _button;
    if (options.borderColor) {
        _frame = DecorationExtension::border(_button, options.radius.value_or(ZKSizes::buttonFrameRadius), 1,
                                             *options.borderColor);
        view = _frame;
    }
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

ButtonType1 *ZKButton::buttonBuilder(const QString &title, std::function<void()> onTap, const ZKButtonOptions &options)
{
    return new ButtonType1(title, std::move(onTap), options);
}
