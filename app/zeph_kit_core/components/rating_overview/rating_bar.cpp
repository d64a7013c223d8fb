#include "app/zeph_kit_core/components/rating_overview/rating_bar.h"

#include "app/zeph_kit_core/components/custom_texts.h"
#include "app/zeph_kit_core/extensions/widget_extension/decoration_extension.h"
#include "app/zeph_kit_core/theme/kit_theme.h"
#include "app/zeph_kit_core/theme/theme_icon.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr int kRowHeight = 18;
constexpr double kStarSize = 16;
constexpr int kGap = 8;
constexpr double kRadius = 10;
const QColor kTrack = ZKPalette::argb(0x80B8BFCE);

// A straight progress bar: the track, and the filled share from the left.
class ProgressTrack final : public QWidget {
public:
    ProgressTrack(double value, double thickness, QWidget *parent = nullptr)
        : QWidget(parent), _value(std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0)
    {
        setFixedHeight(static_cast<int>(std::ceil(thickness)));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        painter.fillRect(box, ZKPalette::white);
        const double r = std::min(kRadius, box.height() / 2);
        QPainterPath track;
        track.addRoundedRect(box, r, r);
        painter.fillPath(track, kTrack);
        if (_value > 0) {
            QPainterPath filled;
            filled.addRoundedRect(QRectF(0, 0, box.width() * _value, box.height()), r, r);
            painter.fillPath(filled.intersected(track), ZKPalette::accent);
        }
    }

private:
    double _value;
};

} // namespace

ZKRatingValueBar::ZKRatingValueBar(QString label, double value, qint64 count, double barHeight, QWidget *parent)
    : QWidget(parent), _label(std::move(label)), _value(value), _count(count)
{
    setFixedHeight(kRowHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(new BaseText(_label, ZKSizes::appDefaultTextSize, {.weight = 700}), 0, Qt::AlignVCenter);
    row->addSpacing(kGap);
    row->addWidget(new ZKIconWidget(ZKIcon::star, kStarSize), 0, Qt::AlignVCenter);
    row->addSpacing(kGap);
    row->addWidget(DecorationExtension::shadow(new ProgressTrack(value, barHeight)), 1, Qt::AlignVCenter);
    row->addSpacing(kGap);
    row->addWidget(new BaseText(QString::number(count), ZKSizes::appDefaultTextSize, {.weight = 700}), 0,
                   Qt::AlignVCenter);
    row->addSpacing(kGap);
}
