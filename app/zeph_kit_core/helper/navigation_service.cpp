#include "app/zeph_kit_core/helper/navigation_service.h"

#include "app/zeph_kit_core/extensions/widget_extension/generic_widget_extension.h"
#include "app/zeph_kit_core/helper/focus_look.h"
#include "app/zeph_kit_core/helper/kit_seams.h"
#include "app/zeph_kit_core/theme/kit_theme.h"
#include "base/console.h"
#include "base/process_reset.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {

// The sheet itself: drags that its content lets through move it down, and a
// drag of a third of its height closes the sheet.
class SheetPanel final : public ZKClipRect {
public:
    SheetPanel(QWidget *content, std::function<void()> close)
        : ZKClipRect(content, ZKSizes::sheetTopRadius, true), _close(std::move(close))
    {
        setFill(ZKPalette::white);
    }

    int restY = 0;

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        _pressY = event->globalPosition().y();
        _dragging = true;
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!_dragging)
            return;
        const int dy = std::max(0, int(event->globalPosition().y() - _pressY));
        move(x(), restY + dy);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (!_dragging)
            return;
        _dragging = false;
        const double dy = event->globalPosition().y() - _pressY;
        if (dy > height() / 3.0) {
            _close();
            return;
        }
        move(x(), restY);
    }

private:
    std::function<void()> _close;
    double _pressY = 0;
    bool _dragging = false;
};

// A bottom-sheet route: the barrier over the whole navigator, the panel at its foot.
class SheetRoute final : public QWidget {
public:
    SheetRoute(QWidget *content, double fraction, std::function<void()> close)
        : _fraction(fraction), _close(close), _panel(new SheetPanel(content, close))
    {
        _panel->setParent(this);
    }

    SheetPanel *panel() const { return _panel; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), ZKPalette::barrier);
    }
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    // Tab goes round the sheet's own controls: the page below is not in reach.
    bool focusNextPrevChild(bool next) override
    {
        ZKFocus::cycleWithin(this, next);
        return true;
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        event->accept();
        if (!_panel->geometry().contains(event->position().toPoint()))
            _close();
    }
    void resizeEvent(QResizeEvent *) override
    {
        const int h = int(height() * _fraction + 0.5);
        _panel->restY = height() - h;
        _panel->setGeometry(0, _panel->restY, width(), h);
    }

private:
    double _fraction;
    std::function<void()> _close;
    SheetPanel *_panel;
};

} // namespace

ZKNavigator::ZKNavigator(QWidget *home, QWidget *parent) : QWidget(parent)
{
    push(home, RouteKind::page);
}

ZKNavigator::~ZKNavigator() = default;

void ZKNavigator::push(QWidget *page, RouteKind kind)
{
    if (!page)
        return;
    if (kind == RouteKind::bottomSheet) {
        pushBottomSheet(page, ZKSizes::sheetHeightFraction);
        return;
    }
    page->setParent(this);
    add({page, page, kind, {}});
}

void ZKNavigator::add(Route route)
{
    route.focusBefore = window()->focusWidget();
    const QPointer<QWidget> frame = route.frame;
    const QPointer<QWidget> content = route.content;
    _routes.push_back(std::move(route));
    relayout();
    // The new route takes the keys from the route below it, unless a view of
    // its own took the focus as it showed: its first field when it has one,
    // so that typing goes there at once.
    const QWidget *focused = window()->focusWidget();
    if (content && frame && !(focused && (focused == frame || frame->isAncestorOf(focused)))) {
        QWidget *field = ZKFocus::firstField(content);
        (field ? field : content.data())->setFocus(Qt::OtherFocusReason);
    }
    Q_EMIT routesChanged();
}

void ZKNavigator::pushBottomSheet(QWidget *content, double heightFraction)
{
    if (!content)
        return;
    const QPointer<QWidget> watched(content);
    auto *route = new SheetRoute(content, std::clamp(heightFraction, 0.0, 1.0), [this, watched] {
        if (watched)
            popRouteOf(watched);
    });
    route->setParent(this);
    add({route, content, RouteKind::bottomSheet, {}});
}

bool ZKNavigator::maybePop()
{
    if (!canPop())
        return false;
    popFrom(_routes.size() - 1);
    return true;
}

bool ZKNavigator::popRouteOf(const QWidget *widget)
{
    const int index = routeIndexOf(widget);
    if (index <= 0)
        return false;
    popFrom(std::size_t(index));
    return true;
}

bool ZKNavigator::back()
{
    if (!canPop())
        return false;
    if (kindAt(depth() - 1) == RouteKind::bottomSheet)
        popFrom(_routes.size() - 1);
    else if (NavigationService::instance().navigator() == this)
        NavigationService::instance().goBack();
    else
        maybePop();
    return true;
}

void ZKNavigator::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && back()) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ZKNavigator::popFrom(std::size_t index)
{
    const Route route = _routes[index];
    _routes.erase(_routes.begin() + std::ptrdiff_t(index));
    const QWidget *focused = window()->focusWidget();
    const bool hadFocus = !focused || (route.frame && (focused == route.frame || route.frame->isAncestorOf(focused)));
    // A route left by keys gives the focus back with its look.
    const QWidget *ringed = ZKFocusLook::ringedWidget();
    const bool byKeys = ringed && route.frame && route.frame->isAncestorOf(ringed);
    if (route.frame) {
        route.frame->hide();
        route.frame->deleteLater();
    }
    relayout();
    if (hadFocus) {
        // The focus goes back where it was before the route came, or else to
        // the route now on top.
        QWidget *to = route.focusBefore;
        if (!to || !to->isVisible() || !isAncestorOf(to))
            to = topRoute();
        if (to)
            to->setFocus(byKeys ? Qt::TabFocusReason : Qt::OtherFocusReason);
    }
    Q_EMIT routesChanged();
}

QWidget *ZKNavigator::routeAt(int index) const
{
    if (index < 0 || index >= depth())
        return nullptr;
    return _routes[std::size_t(index)].content;
}

ZKNavigator::RouteKind ZKNavigator::kindAt(int index) const
{
    if (index < 0 || index >= depth())
        return RouteKind::page;
    return _routes[std::size_t(index)].kind;
}

int ZKNavigator::routeIndexOf(const QWidget *widget) const
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        for (std::size_t i = 0; i < _routes.size(); ++i) {
            if (_routes[i].frame == w || _routes[i].content == w)
                return int(i);
        }
        if (w == this)
            break;
    }
    return -1;
}

ZKClipRect *ZKNavigator::sheetPanelAt(int index) const
{
    if (kindAt(index) != RouteKind::bottomSheet)
        return nullptr;
    auto *route = static_cast<SheetRoute *>(_routes[std::size_t(index)].frame.data());
    return route ? route->panel() : nullptr;
}

ZKNavigator *ZKNavigator::of(const QWidget *widget)
{
    for (QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto *navigator = qobject_cast<ZKNavigator *>(w))
            return navigator;
    }
    return nullptr;
}

void ZKNavigator::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void ZKNavigator::relayout()
{
    // Everything from the topmost page up is shown; the pages below it are not.
    std::size_t firstShown = 0;
    for (std::size_t i = _routes.size(); i-- > 0;) {
        if (_routes[i].kind != RouteKind::bottomSheet) {
            firstShown = i;
            break;
        }
    }
    for (std::size_t i = 0; i < _routes.size(); ++i) {
        QWidget *frame = _routes[i].frame;
        if (!frame)
            continue;
        frame->setGeometry(rect());
        frame->setVisible(i >= firstShown);
        if (i >= firstShown)
            frame->raise();
    }
}

NavigationService &NavigationService::instance()
{
    static NavigationService service;
    [[maybe_unused]] static const bool reset = processReset::add([] { service.bind(nullptr); });
    return service;
}

void NavigationService::bind(ZKNavigator *navigator)
{
    _navigator = navigator;
}

bool NavigationService::ready(QWidget *page) const
{
    if (_navigator)
        return true;
    print(QStringLiteral("NavigationService: no navigator is bound; the page is dropped"));
    if (page && !page->parent())
        page->deleteLater();
    return false;
}

void NavigationService::navigate(QWidget *page)
{
    if (ready(page))
        _navigator->push(page, ZKNavigator::RouteKind::page);
}

void NavigationService::fullscreenDialog(QWidget *page)
{
    if (ready(page))
        _navigator->push(page, ZKNavigator::RouteKind::fullscreenDialog);
}

void NavigationService::goBack()
{
    // A snack bar on screen is closed first, as a back press would.
    if (ZKSeams::dismissSnack())
        return;
    if (_navigator)
        _navigator->maybePop();
}

void NavigationService::closePopup(const QWidget *context)
{
    if (ZKNavigator *navigator = ZKNavigator::of(context))
        navigator->popRouteOf(context);
}

void NavigationService::showBottomSheet(const QWidget *context, QWidget *content, double heightFraction)
{
    ZKNavigator *navigator = ZKNavigator::of(context);
    if (!navigator)
        navigator = _navigator;
    if (!navigator) {
        static_cast<void>(ready(content));
        return;
    }
    navigator->pushBottomSheet(content, heightFraction);
}

QWidget *NavigationService::currentContext() const
{
    return _navigator ? _navigator->topRoute() : nullptr;
}
