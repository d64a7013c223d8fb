#include "app/zeph_kit_core/components/custom_texts.h"

#include "app/zeph_kit_core/theme/kit_fonts.h"
#include "app/zeph_kit_core/theme/kit_theme.h"

#include <QLabel>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

#include <cmath>
#include <limits>

namespace {

// Layout width used when nothing limits the text: one line per paragraph.
constexpr double unbounded = 1e6;

QTextOption optionFor(Qt::Alignment align)
{
    QTextOption option(align & Qt::AlignHorizontal_Mask);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

} // namespace

BaseText::BaseText(const QString &text, double size, const TextOptions &options, QWidget *parent)
    : QWidget(parent), _text(text), _size(size), _options(options)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    restyle();
}

int BaseText::weight() const
{
    return _options.weight.value_or(ZKSizes::defaultTextWeight);
}

QColor BaseText::color() const
{
    return _options.color.value_or(ZKPalette::darkText);
}

void BaseText::setText(const QString &text)
{
    if (text == _text)
        return;
    _text = text;
    updateGeometry();
    update();
}

void BaseText::setColor(const QColor &color)
{
    _options.color = color;
    update();
}

void BaseText::setWeight(int weight)
{
    _options.weight = weight;
    restyle();
}

void BaseText::restyle()
{
    _font = ZKFonts::text(_size, weight());
    _font.setUnderline(_options.decoration == TextDecoration::underline);
    _font.setStrikeOut(_options.decoration == TextDecoration::lineThrough);
    setFont(_font);
    updateGeometry();
    update();
}

BaseText::Lines BaseText::measure(double width) const
{
    Lines result;
    const int limit = _options.maxLines.value_or(std::numeric_limits<int>::max());
    // QTextLayout treats U+2028 as a line break; paragraphs are laid out one by one.
    const QStringList paragraphs = _text.split(QLatin1Char('\n'));
    for (const QString &paragraph : paragraphs) {
        QTextLayout layout(paragraph, _font);
        layout.setTextOption(optionFor(_options.align));
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            ++result.total;
            if (result.shown < limit) {
                ++result.shown;
                result.height += line.height();
                result.naturalWidth = std::max(result.naturalWidth, line.naturalTextWidth());
            }
        }
        layout.endLayout();
    }
    return result;
}

int BaseText::shownLineCount() const
{
    return measure(std::max(1, width())).shown;
}

QSize BaseText::sizeHint() const
{
    const Lines lines = measure(unbounded);
    return {int(std::ceil(lines.naturalWidth)), int(std::ceil(lines.height))};
}

QSize BaseText::minimumSizeHint() const
{
    return {0, heightForWidth(std::max(1, width()))};
}

int BaseText::heightForWidth(int width) const
{
    return int(std::ceil(measure(std::max(1, width)).height));
}

void BaseText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(color());
    painter.setClipRect(rect());
    const int limit = _options.maxLines.value_or(std::numeric_limits<int>::max());
    const Lines all = measure(width());
    const bool ellipsis = _options.overflow == TextOverflow::ellipsis;
    const QFontMetricsF metrics(_font);

    double y = 0;
    int drawn = 0;
    const QStringList paragraphs = _text.split(QLatin1Char('\n'));
    for (const QString &paragraph : paragraphs) {
        if (drawn >= limit)
            break;
        const int first = drawn;
        QTextLayout layout(paragraph, _font);
        layout.setTextOption(optionFor(_options.align));
        layout.beginLayout();
        // Only the lines that are shown are made: a line made beyond them
        // would take the rest of the text at the top of the view.
        while (drawn < limit) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width());
            line.setPosition(QPointF(0, y));
            ++drawn;
            y += line.height();
        }
        layout.endLayout();
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            const bool cut = ellipsis && all.total > all.shown && first + i == all.shown - 1;
            if (!cut) {
                line.draw(&painter, QPointF(0, 0));
                continue;
            }
            // The last shown line carries the rest of the text, elided at the edge.
            const QString rest = paragraph.mid(line.textStart()) + QStringLiteral(" \u2026");
            const QString elided = metrics.elidedText(rest, Qt::ElideRight, width());
            const QRectF box(0, line.y(), width(), line.height());
            painter.drawText(box, int(_options.align & Qt::AlignHorizontal_Mask) | Qt::AlignTop, elided);
        }
    }
}

QLabel *makeAppText(const QString &text, double size, int weight, const QColor &color)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(ZKFonts::appDefault(size, weight));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}
