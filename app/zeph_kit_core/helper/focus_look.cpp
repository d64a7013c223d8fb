#include "app/zeph_kit_core/helper/focus_look.h"

#include "app/zeph_kit_core/helper/accessible_names.h"
#include "app/zeph_kit_core/theme/kit_theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <vector>

// The ring itself: a child laid over the whole control, above the control's
// own children, letting every press through.
class ZKFocusRing final : public QWidget {
public:
    explicit ZKFocusRing(QWidget *target) : QWidget(target)
    {
        setObjectName(QStringLiteral("ZKFocusRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        target->installEventFilter(this);
        follow();
        show();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parent() && (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded)) {
            follow();
        }
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent *) override
    {
        const QWidget *target = parentWidget();
        QRectF box = rect();
        const QVariant given = target->property("zkFocusRect");
        if (given.isValid() && !given.toRectF().isEmpty())
            box = given.toRectF();
        double radius = 4;
        const QVariant r = target->property("zkFocusRadius");
        if (r.isValid())
            radius = r.toDouble();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(Qt::NoBrush);
        // Two tones: whatever lies under the ring, one of them stands out.
        drawRing(p, box.adjusted(1.5, 1.5, -1.5, -1.5), radius - 1.5, 3, ZKPalette::darkBorder);
        drawRing(p, box.adjusted(3.5, 3.5, -3.5, -3.5), radius - 3.5, 1.5, ZKPalette::white);
    }

private:
    static void drawRing(QPainter &p, const QRectF &box, double radius, double width, const QColor &colour)
    {
        const double r = std::clamp(radius, 0.0, std::min(box.width(), box.height()) / 2);
        p.setPen(QPen(colour, width));
        p.drawRoundedRect(box, r, r);
    }

    void follow()
    {
        setGeometry(parentWidget()->rect());
        raise();
        update();
    }
};

namespace {

QPointer<ZKFocusLook> &theLook()
{
    static QPointer<ZKFocusLook> look;
    return look;
}

bool takesTab(const QWidget *w)
{
    return w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy();
}

bool takesText(const QWidget *w)
{
    if (const auto *edit = qobject_cast<const QLineEdit *>(w))
        return !edit->isReadOnly();
    if (const auto *edit = qobject_cast<const QTextEdit *>(w))
        return !edit->isReadOnly();
    if (const auto *edit = qobject_cast<const QPlainTextEdit *>(w))
        return !edit->isReadOnly();
    return false;
}

// The controls of scope in Tab order.
QList<QWidget *> chainOf(QWidget *scope)
{
    QList<QWidget *> result;
    QWidget *w = scope;
    do {
        if (w != scope && scope->isAncestorOf(w) && takesTab(w) && !result.contains(w))
            result.append(w);
        w = w->nextInFocusChain();
    } while (w && w != scope);
    return result;
}

// The scroll area that holds w nearest below scope, or null: a scrolling
// panel is read as one block where it sits, its content from its own top,
// however far it is scrolled.
QScrollArea *outermostScrollBelow(QWidget *scope, QWidget *w)
{
    QScrollArea *found = nullptr;
    for (QWidget *p = w->parentWidget(); p && p != scope; p = p->parentWidget()) {
        // A control that is itself the scrolled content is read where it is.
        if (auto *area = qobject_cast<QScrollArea *>(p);
            area && area->widget() && area->widget() != w && area->widget()->isAncestorOf(w))
            found = area;
    }
    return found;
}

// The controls of scope as the eye reads them: rows from the top, each
// row from the left. A control whose top lies above the middle of the
// row's first control belongs to that row. What a scroll area holds is
// read as a block in the area's place, in the order of its content.
QList<QWidget *> readingOrderIn(QWidget *scope, const QList<QWidget *> &controls)
{
    struct Placed {
        QWidget *widget;
        QRect box;
        QScrollArea *area;
    };
    std::vector<Placed> placed;
    QHash<QScrollArea *, QList<QWidget *>> held;
    for (QWidget *w : controls) {
        QScrollArea *area = outermostScrollBelow(scope, w);
        if (!area) {
            placed.push_back({w, QRect(w->mapTo(scope, QPoint(0, 0)), w->size()), nullptr});
            continue;
        }
        if (!held.contains(area))
            placed.push_back({area, QRect(area->mapTo(scope, QPoint(0, 0)), area->size()), area});
        held[area].append(w);
    }
    std::stable_sort(placed.begin(), placed.end(),
                     [](const Placed &a, const Placed &b) { return a.box.top() < b.box.top(); });
    QList<QWidget *> result;
    for (std::size_t start = 0; start < placed.size();) {
        const int middle = placed[start].box.center().y();
        std::size_t end = start + 1;
        // A panel's block is a row of its own; so is a row begun by one.
        while (end < placed.size() && !placed[start].area && !placed[end].area && placed[end].box.top() <= middle)
            ++end;
        std::stable_sort(placed.begin() + qsizetype(start), placed.begin() + qsizetype(end),
                         [](const Placed &a, const Placed &b) { return a.box.left() < b.box.left(); });
        for (std::size_t i = start; i < end; ++i) {
            if (placed[i].area)
                result.append(readingOrderIn(placed[i].area->widget(), held.value(placed[i].area)));
            else
                result.append(placed[i].widget);
        }
        start = end;
    }
    return result;
}

QList<QWidget *> readingOrderOf(QWidget *scope)
{
    return readingOrderIn(scope, chainOf(scope));
}

bool moveWithin(const QList<QWidget *> &chain, bool next)
{
    if (chain.isEmpty())
        return false;
    const QWidget *focused = QApplication::focusWidget();
    const qsizetype at = chain.indexOf(const_cast<QWidget *>(focused));
    qsizetype to = 0;
    if (at < 0)
        to = next ? 0 : chain.size() - 1;
    else
        to = (at + (next ? 1 : chain.size() - 1)) % chain.size();
    chain[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

} // namespace

ZKFocusLook::ZKFocusLook(QObject *parent) : QObject(parent) {}

void ZKFocusLook::install()
{
    if (theLook() || !qApp)
        return;
    theLook() = new ZKFocusLook(qApp);
    qApp->installEventFilter(theLook());
    ZKAccessible::install();
}

QWidget *ZKFocusLook::ringedWidget()
{
    const ZKFocusLook *look = theLook();
    return look && look->_ring ? look->_ring->parentWidget() : nullptr;
}

void ZKFocusLook::ring(QWidget *widget)
{
    if (_ring && _ring->parentWidget() == widget)
        return;
    unring();
    _ring = new ZKFocusRing(widget);
}

void ZKFocusLook::unring()
{
    if (_ring)
        _ring->deleteLater();
    if (_ring)
        _ring->hide();
    _ring = nullptr;
}

bool ZKFocusLook::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Polish:
        if (auto *area = qobject_cast<QScrollArea *>(watched))
            area->setFocusPolicy(Qt::NoFocus);
        if (watched->isWidgetType())
            ZKAccessible::nameByWords(static_cast<QWidget *>(watched));
        break;
    case QEvent::ToolTipChange:
        if (watched->isWidgetType())
            ZKAccessible::nameByWords(static_cast<QWidget *>(watched));
        break;
    case QEvent::FocusIn: {
        auto *widget = qobject_cast<QWidget *>(watched);
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        if (!widget)
            break;
        ZKAccessible::nameByWords(widget);
        // Tab and shortcuts show where the focus went. Focus the app moves
        // itself (a window coming back, a closed dialog giving it back)
        // keeps the look the control had when it lost it.
        const bool byKeys =
            reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
        if (reason == Qt::MouseFocusReason)
            _lastRinged = nullptr;
        if ((byKeys || widget == _lastRinged) && (widget->focusPolicy() & Qt::TabFocus))
            ring(widget);
        else
            unring();
        break;
    }
    case QEvent::FocusOut:
        if (_ring && _ring->parentWidget() == watched &&
            static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason &&
            static_cast<QFocusEvent *>(event)->reason() != Qt::ActiveWindowFocusReason) {
            _lastRinged = _ring->parentWidget();
            unring();
        }
        break;
    case QEvent::KeyPress: {
        auto *button = qobject_cast<QAbstractButton *>(watched);
        const auto *key = static_cast<QKeyEvent *>(event);
        // Tab on the one control a window has (the focus given when the
        // window came) moves nothing, yet shows where the focus is.
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && watched->isWidgetType() &&
            static_cast<QWidget *>(watched)->hasFocus()) {
            const QPointer<QWidget> before = static_cast<QWidget *>(watched);
            QTimer::singleShot(0, this, [this, before] {
                if (before && before->hasFocus() && ringedWidget() != before && (before->focusPolicy() & Qt::TabFocus))
                    ring(before);
            });
        }
        if (button && button->hasFocus() && button->isEnabled() && key->modifiers() == Qt::NoModifier &&
            (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            button->click();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

namespace ZKFocus {

bool cycleWithin(QWidget *scope, bool next)
{
    return moveWithin(chainOf(scope), next);
}

bool cycleInReadingOrder(QWidget *scope, bool next)
{
    return moveWithin(readingOrderOf(scope), next);
}

QWidget *firstField(QWidget *scope)
{
    const QList<QWidget *> chain = chainOf(scope);
    for (QWidget *w : chain) {
        if (takesText(w))
            return w;
    }
    return nullptr;
}

QWidget *firstControl(QWidget *scope)
{
    const QList<QWidget *> chain = chainOf(scope);
    return chain.isEmpty() ? nullptr : chain.first();
}

} // namespace ZKFocus
