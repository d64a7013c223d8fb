#include "app/zeph_kit_core/components/tab_bar/tab_bar.h"

#include "app/zeph_kit_core/helper/accessible_names.h"
#include "app/zeph_kit_core/helper/navigation_service.h"
#include "app/zeph_kit_core/theme/kit_fonts.h"
#include "app/zeph_kit_core/theme/kit_theme.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

ZKTabController::ZKTabController(int length, int initialIndex, QObject *parent)
    : QObject(parent), _length(std::max(0, length)), _index(_length > 0 ? std::clamp(initialIndex, 0, _length - 1) : 0)
{
}

void ZKTabController::setIndex(int index)
{
    if (index < 0 || index >= _length || index == _index)
        return;
    _index = index;
    Q_EMIT indexChanged(index);
}

ZKTextTabBar::ZKTextTabBar(ZKTabController *controller, const QStringList &titles, QWidget *parent)
    : QWidget(parent), _controller(controller), _titles(titles)
{
    // Reached by Tab only: a tap still takes the focus away, as it did.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(ZKSizes::tabHeight);
    ZKAccessible::setRole(this, QAccessible::PageTabList);
    nameByTab();
    if (_controller) {
        connect(_controller, &ZKTabController::indexChanged, this, qOverload<>(&QWidget::update));
        connect(_controller, &ZKTabController::indexChanged, this, [this] { nameByTab(); });
    }
}

// Read as the tab chosen and where it lies, the arrows choosing another.
void ZKTextTabBar::nameByTab()
{
    const int index = _controller ? _controller->index() : 0;
    if (index < 0 || index >= _titles.size())
        return;
    setAccessibleName(tr("%1, tab %2 of %3").arg(_titles.at(index)).arg(index + 1).arg(_titles.size()));
}

QRectF ZKTextTabBar::tabRect(int index) const
{
    if (_titles.isEmpty() || index < 0 || index >= _titles.size())
        return {};
    const double w = double(width()) / double(_titles.size());
    return {index * w, 0, w, double(height())};
}

QRectF ZKTextTabBar::indicatorRect() const
{
    const QRectF tab = tabRect(_controller ? _controller->index() : 0);
    if (tab.isEmpty())
        return {};
    const double inset = ZKSizes::tabIndicatorInset;
    return {tab.left() + inset, tab.bottom() - ZKSizes::tabIndicatorThickness, std::max(0.0, tab.width() - 2 * inset),
            double(ZKSizes::tabIndicatorThickness)};
}

QSize ZKTextTabBar::sizeHint() const
{
    const QFontMetrics metrics(ZKFonts::text(ZKSizes::tabLabelSize, ZKSizes::tabLabelWeight));
    int widest = 0;
    for (const QString &title : _titles)
        widest = std::max(widest, metrics.horizontalAdvance(title));
    return {int(_titles.size()) * (widest + 32), ZKSizes::tabHeight};
}

void ZKTextTabBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRectF(0, height() - 1, width(), 1), ZKPalette::divider);
    painter.setFont(ZKFonts::text(ZKSizes::tabLabelSize, ZKSizes::tabLabelWeight));
    const int selected = _controller ? _controller->index() : -1;
    for (int i = 0; i < _titles.size(); ++i) {
        painter.setPen(i == selected ? ZKPalette::accent : ZKPalette::slate);
        painter.drawText(tabRect(i), Qt::AlignCenter | Qt::TextSingleLine, _titles.at(i));
    }
    if (selected >= 0)
        painter.fillRect(indicatorRect(), ZKPalette::accent);
}

void ZKTextTabBar::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void ZKTextTabBar::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    for (int i = 0; i < _titles.size(); ++i) {
        if (!tabRect(i).contains(event->position()))
            continue;
        // Focus leaves the current page's field for nothing at all.
        const QWidget *context = NavigationService::instance().currentContext();
        QWidget *focused = context ? context->window()->focusWidget() : QApplication::focusWidget();
        if (!focused)
            focused = QApplication::focusWidget();
        if (focused)
            focused->clearFocus();
        if (_controller)
            _controller->setIndex(i);
        return;
    }
}

ZKTextTabBar *getTextTabBar(ZKTabController *controller, const QStringList &titles)
{
    return new ZKTextTabBar(controller, titles);
}

ZKTabBar::ZKTabBar(ZKTabController *controller, const QStringList &titles, bool flag1, bool flag2, QWidget *parent)
    : QWidget(parent), _bar(getTextTabBar(controller, titles)), _flag1(flag1), _flag2(flag2)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_bar);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ZKTextTabBar::keyPressEvent(QKeyEvent *event)
{
    const int step = event->key() == Qt::Key_Left ? -1 : event->key() == Qt::Key_Right ? 1 : 0;
    if (!_controller || step == 0 || event->modifiers() != Qt::NoModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    _controller->setIndex(_controller->index() + step);
}
