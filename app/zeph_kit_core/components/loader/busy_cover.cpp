#include "app/zeph_kit_core/components/loader/busy_cover.h"

#include "app/zeph_kit_core/components/loader/loader1.h"
#include "app/zeph_kit_core/theme/kit_theme.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>

#include <memory>

namespace {

constexpr char kCount[] = "zkBusyCovers";
constexpr char kWasDisabled[] = "zkBusyWasDisabled";

// Overlapping covers of one target: only the last one gives it back.
int adjustCount(QWidget *target, int by)
{
    const int count = target->property(kCount).toInt() + by;
    target->setProperty(kCount, count > 0 ? QVariant(count) : QVariant());
    return count;
}

} // namespace

ZKBusyCover::ZKBusyCover(QWidget *target, Input input, std::chrono::milliseconds after)
    : QWidget(target), _target(target), _input(input)
{
    setObjectName(QStringLiteral("busyCover"));
    setFocusPolicy(Qt::NoFocus);
    _loader = new ZKLoader1(10, 8, ZKPalette::black, ZKPalette::black54, ZKPalette::grey,
                            std::chrono::milliseconds(800), this);
    target->installEventFilter(this);
    hide();
    _delay.setSingleShot(true);
    connect(&_delay, &QTimer::timeout, this, [this] {
        follow();
        show();
        raise();
    });
    _delay.start(std::max(after, std::chrono::milliseconds(0)));
    if (input == Input::kept) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        return;
    }
    QWidget *focused = QApplication::focusWidget();
    if (focused && (focused == target || target->isAncestorOf(focused)))
        _focusBefore = focused;
    if (adjustCount(target, +1) == 1) {
        // A control that its page had disabled stays so afterwards.
        target->setProperty(kWasDisabled, target->testAttribute(Qt::WA_ForceDisabled));
        target->setEnabled(false);
    }
    // Disabling moved the focus on; it comes back from there, not from a
    // control the user chose meanwhile.
    if (_focusBefore)
        _movedTo = QApplication::focusWidget();
}

void ZKBusyCover::finish()
{
    std::unique_ptr<ZKBusyCover> self(this);
    if (!_target)
        return;
    _target->removeEventFilter(this);
    hide();
    if (_input == Input::blocked && adjustCount(_target, -1) == 0) {
        _target->setEnabled(!_target->property(kWasDisabled).toBool());
        _target->setProperty(kWasDisabled, QVariant());
        // The focus comes back only to a target that still shows and only
        // when the user did not move it meanwhile.
        const QWidget *focused = QApplication::focusWidget();
        if (_focusBefore && _focusBefore->isVisible() && (!focused || focused == _movedTo.data()))
            _focusBefore->setFocus(Qt::OtherFocusReason);
    }
}

ZKBusyCover *ZKBusyCover::of(const QWidget *target)
{
    if (!target)
        return nullptr;
    const QList<ZKBusyCover *> covers = target->findChildren<ZKBusyCover *>(Qt::FindDirectChildrenOnly);
    return covers.isEmpty() ? nullptr : covers.last();
}

bool ZKBusyCover::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _target && event->type() == QEvent::Resize)
        follow();
    return QWidget::eventFilter(watched, event);
}

void ZKBusyCover::follow()
{
    if (!_target)
        return;
    setGeometry(_target->rect());
    const QSize dots = _loader->sizeHint();
    _loader->setGeometry(QRect(QPoint((width() - dots.width()) / 2, (height() - dots.height()) / 2), dots));
}

void ZKBusyCover::paintEvent(QPaintEvent *)
{
    QColor veil = ZKPalette::white;
    veil.setAlphaF(0.8);
    QPainter(this).fillRect(rect(), veil);
}

ZKBusyScope::ZKBusyScope(QWidget *target, ZKBusyCover::Input input, std::chrono::milliseconds after)
    : _cover(target ? new ZKBusyCover(target, input, after) : nullptr)
{
}

void ZKBusyScope::release()
{
    if (ZKBusyCover *cover = _cover.data()) {
        _cover = nullptr;
        cover->finish();
    }
}
