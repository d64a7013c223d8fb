#include "app/zeph_kit_core/extensions/widget_extension/generic_widget_extension.h"

#include "app/zeph_kit_core/helper/navigation_service.h"
#include "app/zeph_kit_core/theme/kit_theme.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegion>
#include <QVBoxLayout>

namespace PaddingExtension {

QWidget *padded(QWidget *view, const QMargins &insets)
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(insets);
    layout->setSpacing(0);
    layout->addWidget(view);
    return box;
}

QWidget *p(QWidget *view, int amount)
{
    return padded(view, QMargins(amount, amount, amount, amount));
}
QWidget *hp(QWidget *view, int amount)
{
    return padded(view, QMargins(amount, 0, amount, 0));
}
QWidget *bp(QWidget *view, int amount)
{
    return padded(view, QMargins(0, 0, 0, amount));
}
QWidget *tp(QWidget *view, int amount)
{
    return padded(view, QMargins(0, amount, 0, 0));
}
QWidget *setPadding(QWidget *view, int left, int bottom, int top, int right)
{
    return padded(view, QMargins(left, top, right, bottom));
}

QWidget *p4(QWidget *view)
{
    return p(view, 4);
}
QWidget *p8(QWidget *view)
{
    return p(view, 8);
}
QWidget *p16(QWidget *view)
{
    return p(view, 16);
}
QWidget *vP4(QWidget *view)
{
    return padded(view, QMargins(0, 4, 0, 4));
}
QWidget *vP8(QWidget *view)
{
    return padded(view, QMargins(0, 8, 0, 8));
}
QWidget *vP16(QWidget *view)
{
    return padded(view, QMargins(0, 16, 0, 16));
}
QWidget *vP25(QWidget *view)
{
    return padded(view, QMargins(0, 25, 0, 25));
}
QWidget *hP4(QWidget *view)
{
    return padded(view, QMargins(4, 0, 4, 0));
}
QWidget *hP8(QWidget *view)
{
    return padded(view, QMargins(8, 0, 8, 0));
}
QWidget *lP8(QWidget *view)
{
    return padded(view, QMargins(8, 0, 0, 0));
}
QWidget *lP16(QWidget *view)
{
    return padded(view, QMargins(16, 0, 0, 0));
}
QWidget *rP4(QWidget *view)
{
    return padded(view, QMargins(0, 0, 4, 0));
}
QWidget *rP8(QWidget *view)
{
    return padded(view, QMargins(0, 0, 8, 0));
}
QWidget *rP16(QWidget *view)
{
    return padded(view, QMargins(0, 0, 16, 0));
}
QWidget *rP25(QWidget *view)
{
    return padded(view, QMargins(0, 0, 25, 0));
}
QWidget *tP25(QWidget *view)
{
    return padded(view, QMargins(0, 25, 0, 0));
}
QWidget *bP4(QWidget *view)
{
    return padded(view, QMargins(0, 0, 0, 4));
}
QWidget *bP8(QWidget *view)
{
    return padded(view, QMargins(0, 0, 0, 8));
}
QWidget *bP16(QWidget *view)
{
    return padded(view, QMargins(0, 0, 0, 16));
}

} // namespace PaddingExtension

ZKClipRect::ZKClipRect(QWidget *child, double radius, bool topOnly, QWidget *parent)
    : QWidget(parent), _child(child), _radius(radius), _topOnly(topOnly)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (_child)
        layout->addWidget(_child);
}

void ZKClipRect::setFill(const QColor &fill)
{
    _fill = fill;
    update();
}

QPainterPath ZKClipRect::clipPath() const
{
    QPainterPath path;
    const QRectF box = rect();
    const double r = std::min({_radius, box.width() / 2, box.height() / 2});
    if (r <= 0) {
        path.addRect(box);
        return path;
    }
    if (!_topOnly) {
        path.addRoundedRect(box, r, r);
        return path;
    }
    path.moveTo(box.left(), box.bottom());
    path.lineTo(box.left(), box.top() + r);
    path.arcTo(QRectF(box.left(), box.top(), 2 * r, 2 * r), 180, -90);
    path.lineTo(box.right() - r, box.top());
    path.arcTo(QRectF(box.right() - 2 * r, box.top(), 2 * r, 2 * r), 90, -90);
    path.lineTo(box.right(), box.bottom());
    path.closeSubpath();
    return path;
}

void ZKClipRect::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The mask clips the children too; a radius of 0 needs none.
    if (_radius > 0)
        setMask(QRegion(clipPath().toFillPolygon().toPolygon()));
    else
        clearMask();
}

void ZKClipRect::paintEvent(QPaintEvent *)
{
    if (_fill.alpha() == 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(clipPath(), _fill);
}

namespace ClipRectExtension {

ZKClipRect *round(QWidget *view, double radius)
{
    return new ZKClipRect(view, radius, false);
}

ZKClipRect *topRounded(QWidget *view, double radius)
{
    return new ZKClipRect(view, radius, true);
}

} // namespace ClipRectExtension

namespace AppChip {

QWidget *makeChip2(QWidget *child, const QColor &color)
{
    ZKClipRect *chip = ClipRectExtension::round(PaddingExtension::setPadding(child, 16, 5, 5, 16), 10);
    chip->setFill(color);
    chip->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    return chip;
}

} // namespace AppChip

namespace {

// The darkening box of the picture overlay; it lets taps through.
class GradientVeil final : public QWidget {
public:
    explicit GradientVeil(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QLinearGradient gradient(0, 0, 0, height());
        gradient.setColorAt(0, ZKPalette::transparent);
        gradient.setColorAt(1, ZKPalette::black);
        painter.fillRect(rect(), gradient);
    }
};

class OverlayStack final : public QWidget {
public:
    OverlayStack(QWidget *view, int veilHeight, int veilWidth)
        : _view(view), _veil(new GradientVeil(this)), _veilSize(veilWidth, veilHeight)
    {
        _view->setParent(this);
        _veil->raise();
    }

    // The veil only darkens: the stack asks for the view's size, and a veil
    // larger than the stack is cut to it.
    QSize sizeHint() const override { return _view->sizeHint(); }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        _view->setGeometry(rect());
        const QSize veil = _veilSize.boundedTo(size());
        _veil->setGeometry((width() - veil.width()) / 2, height() - veil.height(), veil.width(), veil.height());
    }

private:
    QWidget *_view;
    GradientVeil *_veil;
    QSize _veilSize;
};

} // namespace

namespace PinchZoomImageExtension {

QWidget *overlay(QWidget *view, int height, int width)
{
    return new OverlayStack(view, height, width);
}

} // namespace PinchZoomImageExtension

namespace NavigationExtension {
namespace {

std::function<QWidget *()> &filterScreenFactory()
{
    static std::function<QWidget *()> factory;
    return factory;
}

} // namespace

ZKTapTarget *goBack(QWidget *view)
{
    return GestureExtension::tapGesture(view, [] { NavigationService::instance().goBack(); });
}

void setFilterScreenFactory(std::function<QWidget *()> factory)
{
    filterScreenFactory() = std::move(factory);
}

ZKTapTarget *openFullScreenPopup(QWidget *view)
{
    return GestureExtension::tapGesture(view, [] {
        if (const auto &make = filterScreenFactory())
            NavigationService::instance().fullscreenDialog(make());
    });
}

ZKTapTarget *openBottomSheet(QWidget *view, QWidget *context, std::function<QWidget *()> sheet)
{
    const QPointer<QWidget> page(context);
    return GestureExtension::tapGesture(view, [page, sheet = std::move(sheet)] {
        NavigationService::instance().showBottomSheet(page, sheet(), ZKSizes::sheetHeightFraction);
    });
}

} // namespace NavigationExtension
