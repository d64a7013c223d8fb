/*
 * Makes a round button out of an outer widget, which lays out the circle and the title below it,
 * and an inner Circle, which paints itself and takes the mouse and the keys. The circle holds no
 * copy of the options: it reads the handlers and colours from its owner at each press and paint. A
 * mouse press starts a timer when there is a long press handler, and the release counts as a click
 * only if that timer has not fired. Screen readers reach the same onPressed handler through an
 * interface made by a factory that is installed once.
 */
#include "app/widgets/action_button.h"

#include "app/zeph_kit_core/helper/accessible_names.h"

#include "app/zeph_kit_core/components/custom_texts.h"
#include "app/zeph_kit_core/theme/kit_theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace {
constexpr int kPadding = 15;
constexpr int kIconSize = 30;
constexpr int kMinWidth = 88;
constexpr int kMinHeight = 36;
// Half of this, 5 pixels, is kept free below the circle for its shadow; disc() and shrink() both
// count on the same half.
constexpr int kElevation = 10;

// What a screen reader is told of a round button: a button named by its
// tooltip, else by its title, checked when it shows its checked look, and
// pressed as a tap presses it.
class CircleAccessible final : public QAccessibleWidget {
public:
    CircleAccessible(QWidget *circle, ActionButton *owner)
        : QAccessibleWidget(circle, QAccessible::Button), _owner(owner)
    {
    }

    [[nodiscard]] QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && _owner) {
            const ActionButton::Options &o = _owner->options();
            if (!o.toolTip.isEmpty())
                return o.toolTip;
            if (o.title && !o.title->isEmpty())
                return *o.title;
        }
        // Other kinds of text, and the name of a button with neither tooltip nor title, are left
        // to the widget's default answer.
        return QAccessibleWidget::text(t);
    }

    [[nodiscard]] QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        // A button that is not checked is not reported as checkable either, because the options do
        // not tell a switch that is off from a plain button.
        if (_owner && _owner->options().checked) {
            s.checkable = true;
            s.checked = true;
        }
        return s;
    }

    [[nodiscard]] QStringList actionNames() const override
    {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &name) override
    {
        // Without an onPressed handler the action falls through to the base class.
        if (name == pressAction() && _owner && _owner->options().onPressed) {
            _owner->options().onPressed();
            return;
        }
        QAccessibleWidget::doAction(name);
    }

private:
    // Becomes null when the button is destroyed, and is null from the start if the circle's parent
    // is no ActionButton; hence the tests before each use.
    QPointer<ActionButton> _owner;
};

} // namespace

// The raised circle: the tap target, drawn with its shadow and press veil.
class ActionButton::Circle final : public QWidget {
public:
    Circle(ActionButton *owner, QWidget *content) : QWidget(owner), _owner(owner)
    {
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(content, 0, Qt::AlignCenter);
        // The content is measured once, here, and has to be complete by now. shrink() needs both
        // _inner and the layout, so it comes after them.
        const QSize inner = content->sizeHint();
        _inner = std::max(inner.width(), inner.height());
        shrink(0);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // Reached by Tab; a press leaves the focus where it was (the number being dialled).
        setFocusPolicy(Qt::TabFocus);
        ZKAccessible::setRole(this, QAccessible::Button);
        setProperty("zkFocusRadius", 10000.0);
        _longPress.setSingleShot(true);
        connect(&_longPress, &QTimer::timeout, this, [this] {
            // Set before the handler runs, so that letting go afterwards does not count as a click
            // too.
            _longPressed = true;
            if (_owner->_options.onLongPress)
                _owner->_options.onLongPress();
        });
    }

    // The largest circle that fits above the shadow strip, centred sideways. With content 30
    // pixels wide and high the widget is 88 by 65, so the disc is 60 across and starts at x = 14.
    [[nodiscard]] QRectF disc() const
    {
        const double d = std::min(width(), height() - kElevation / 2);
        return {(width() - d) / 2.0, 0, d, d};
    }

    [[nodiscard]] bool pressed() const { return _pressed; }

    // Counts from the full size each time, so calls do not add up: 10 and then 4 leaves the circle
    // 4 pixels smaller.
    void shrink(int pixels)
    {
        const int by = std::clamp(pixels, 0, 2 * kPadding);
        // Rounded up so that the content still fits when the number is odd: taking off 5 gives a
        // padding of 12, and 24 pixels of padding fit into the 25 left over.
        const int padding = kPadding - (by + 1) / 2;
        layout()->setContentsMargins(padding, padding, padding, padding + kElevation / 2);
        const int diameter = _inner + 2 * kPadding - by;
        setMinimumSize(std::max(kMinWidth, diameter), std::max(kMinHeight, diameter) + kElevation / 2);
        setMaximumSize(minimumSize());
    }

protected:
    // The disc is derived from the widget's size, so the property has to be set anew at each
    // resize.
    void resizeEvent(QResizeEvent *) override { setProperty("zkFocusRect", disc()); }

    // A round button is pressed from the keyboard as a click presses it. A
    // key of a pad lets Enter through: on a pad, Enter is the pad's own key.
    void keyPressEvent(QKeyEvent *event) override
    {
        const int key = event->key();
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        // The keypad's Enter arrives with KeypadModifier, so that one is let through as well. Keys
        // with other modifiers go to the base class, which passes them on to the parent.
        if ((event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) &&
            (key == Qt::Key_Space || (enter && !_owner->_options.number))) {
            event->accept();
            if (_owner->_options.onPressed)
                _owner->_options.onPressed();
            return;
        }
        QWidget::keyPressEvent(event);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF circle = disc();
        // A soft shadow below the raised circle.
        for (int i = kElevation / 2; i > 0; --i) {
            // Each ring is nearly transparent and the smaller ones lie on the larger ones, so the
            // shade grows darker towards the circle.
            QColor shade(0, 0, 0, 10);
            p.setPen(Qt::NoPen);
            p.setBrush(shade);
            p.drawEllipse(circle.translated(0, i).adjusted(-i / 2.0, -i / 2.0, i / 2.0, i / 2.0));
        }
        // Painted after the shadow to cover its middle. The pen is still NoPen from the loop, so
        // the circle gets no outline.
        p.setBrush(_owner->buttonColor());
        p.drawEllipse(circle);
        if (_pressed) {
            QColor veil = _owner->rippleColor();
            veil.setAlphaF(0.3);
            p.setBrush(veil);
            p.drawEllipse(circle);
        }
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        // A press in the corners outside the circle is ignored and so goes on to the parent
        // widget.
        if (event->button() != Qt::LeftButton || !inDisc(event->position())) {
            event->ignore();
            return;
        }
        _pressed = true;
        _longPressed = false;
        // Without a long press handler the timer never starts, and a press held for long still
        // counts as a click when let go.
        if (_owner->_options.onLongPress)
            _longPress.start(ActionButton::longPressMs);
        update();
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (!_pressed)
            return;
        _pressed = false;
        _longPress.stop();
        update();
        // Moving off the circle before letting go cancels the click. The handler is called last,
        // after the press state is reset, so nothing of the circle is touched after it.
        if (!_longPressed && inDisc(event->position()) && _owner->_options.onPressed)
            _owner->_options.onPressed();
    }

private:
    [[nodiscard]] bool inDisc(const QPointF &point) const
    {
        QPainterPath path;
        path.addEllipse(disc());
        return path.contains(point);
    }

    ActionButton *_owner;
    QTimer _longPress;
    int _inner = 0;
    bool _pressed = false;
    bool _longPressed = false;
};

// The circles carry no meta-object of their own: they are told apart by type.
QAccessibleInterface *ActionButton::accessibleFor(const QString &, QObject *object)
{
    if (auto *circle = dynamic_cast<Circle *>(object))
        return new CircleAccessible(circle, qobject_cast<ActionButton *>(circle->parentWidget()));
    // Null tells Qt that this factory has nothing for the object.
    return nullptr;
}

ActionButton::ActionButton(Options options, QWidget *parent) : QWidget(parent), _options(std::move(options))
{
    setObjectName(QStringLiteral("ActionButton"));
    // Factories are installed for the whole process, so the static makes this happen with the
    // first button only.
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(accessibleFor);
        return true;
    }();
    Q_UNUSED(accessibleInstalled);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    QWidget *content = nullptr;
    // A key of the pad carries its title and letters inside the circle, which is why it gets no
    // title below.
    if (_options.number) {
        content = new QWidget();
        auto *texts = new QVBoxLayout(content);
        texts->setContentsMargins(0, 0, 0, 0);
        texts->setSpacing(0);
        _numberTitle = makeAppText(_options.title.value_or(QString()), 18, 400, textColor());
        _numberSubTitle = makeAppText(_options.subTitle.toUpper(), 8, 400, textColor());
        for (QLabel *label : {_numberTitle, _numberSubTitle}) {
            label->setAlignment(Qt::AlignCenter);
            texts->addWidget(label, 0, Qt::AlignHCenter);
        }
        content->adjustSize();
    } else {
        content = new MaterialGlyphView(_options.icon, kIconSize, iconColor());
    }
    // Has to follow the building of content, whose size the circle takes in its constructor.
    _circle = new Circle(this, content);
    column->addWidget(_circle, 0, Qt::AlignHCenter);

    if (_options.number) {
        // An empty box with margins 2, 4, 2, 4.
        column->addSpacing(8);
    } else if (_options.title) {
        auto *holder = new QWidget(this);
        auto *margins = new QVBoxLayout(holder);
        margins->setContentsMargins(2, 10, 2, 10);
        _titleBelow = makeAppText(*_options.title, 15, 400, textColor());
        _titleBelow->setAlignment(Qt::AlignCenter);
        margins->addWidget(_titleBelow);
        column->addWidget(holder, 0, Qt::AlignHCenter);
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (!_options.toolTip.isEmpty())
        setToolTip(_options.toolTip);
}

QWidget *ActionButton::circle() const
{
    return _circle;
}

void ActionButton::shrinkCircle(int pixels)
{
    _circle->shrink(pixels);
}

int ActionButton::maxCircleShrink()
{
    // The same bound that shrink() clamps to: 30 pixels, which leaves no padding at all.
    return 2 * kPadding;
}

QColor ActionButton::buttonColor() const
{
    // A fill colour wins over the checked look, here and in rippleColor(). Without one, the two
    // functions swap blue and white, so that the veil stands out from the circle.
    if (_options.fillColor)
        return *_options.fillColor;
    return _options.checked ? ZKPalette::blue : ZKPalette::white;
}

QColor ActionButton::rippleColor() const
{
    if (_options.fillColor)
        return *_options.fillColor;
    return _options.checked ? ZKPalette::white : ZKPalette::blue;
}

QColor ActionButton::iconColor() const
{
    // Blue only on the white circle of a plain, unchecked button; on blue or on a fill colour the
    // icon is white.
    return !_options.fillColor && !_options.checked ? ZKPalette::blue : ZKPalette::white;
}

QColor ActionButton::textColor() const
{
    return _options.fillColor.value_or(ZKPalette::grey);
}
