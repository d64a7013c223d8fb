/*
 * Builds a dial pad around one text field, which is the only place the number is kept. The
 * on-screen buttons and the keyboard end in the same small handlers, which edit that field or post
 * its text as a dial message to the home stream. The pad also squeezes itself into low windows:
 * showing the page and resizing the scroll area's viewport both lead to fitToHeight(), which works
 * on the rows and buttons the constructor collected, so these must exist before the viewport is
 * watched.
 */
#include "app/widgets/myPhone/keypadWidget.h"

#include "app/globals/bus.h"
#include "app/globals/bus_actions.h"
#include "app/globals/bus_message.h"
#include "app/ui/components/cornerPin.h"
#include "app/ui/components/floatingButton.h"
#include "app/widgets/action_button.h"
#include "app/widgets/myPhone/dialKeys.h"
#include "app/zeph_kit_core/components/navigation_bar.h"
#include "app/zeph_kit_core/helper/navigation_service.h"
#include "app/zeph_kit_core/theme/kit_fonts.h"
#include "app/zeph_kit_core/theme/kit_theme.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kPadWidth = 300;
constexpr int kRowPadding = 12;
constexpr char32_t kBackspaceArrow = 0xe5c4;

// A row of buttons 300 wide, evenly spaced, with 12 of padding.
QHBoxLayout *evenRow()
{
    // The row has no parent yet; it gets its owner when the caller adds it to a layout or sets it
    // on a widget.
    auto *row = new QHBoxLayout();
    row->setContentsMargins(kRowPadding, kRowPadding, kRowPadding, kRowPadding);
    row->setSpacing(0);
    return row;
}

} // namespace

KeypadWidget::KeypadWidget(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("KeypadWidget"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _title = new TitleNavigationBar(QStringLiteral("Call"), ZKSizes::titleBarHeight, this);
    _pushedTitle = new BackNavigationBar(QStringLiteral("Call"), true, ZKSizes::backBarHeight, this);
    _pushedTitle->hide();
    column->addWidget(_title);
    column->addWidget(_pushedTitle);

    auto *scroll = new QScrollArea(this);
    _scroll = scroll;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    _content = content;
    auto *centre = new QVBoxLayout(content);
    centre->setAlignment(Qt::AlignHCenter);
    centre->addStretch(1);

    _textToController = new QLineEdit(content);
    _textToController->setObjectName(QStringLiteral("dialNumber"));
    _textToController->setAccessibleName(tr("Number to dial"));
    // This makes the field 284 wide; with the 8 on each side of fieldRow it fills the same 300 as
    // the key rows.
    _textToController->setFixedWidth(kPadWidth - 16);
    _textToController->setAlignment(Qt::AlignCenter);
    _textToController->setFont(ZKFonts::text(25, 500));
    auto *fieldRow = new QHBoxLayout();
    fieldRow->setContentsMargins(8, 0, 8, 0);
    fieldRow->addWidget(_textToController);
    auto *fieldHolder = new QWidget(content);
    fieldHolder->setFixedWidth(kPadWidth);
    fieldHolder->setLayout(fieldRow);
    centre->addWidget(fieldHolder, 0, Qt::AlignHCenter);

    auto *grid = new QWidget(content);
    grid->setFixedWidth(kPadWidth);
    auto *gridColumn = new QVBoxLayout(grid);
    gridColumn->setContentsMargins(0, 0, 0, 0);
    gridColumn->setSpacing(0);
    for (const auto &keys : kDialKeys) {
        QHBoxLayout *row = evenRow();
        for (const DialKey &key : keys) {
            const QString title = QString::fromLatin1(key.title);
            auto *button = new ActionButton({.title = title,
                                             .subTitle = QString::fromLatin1(key.letters),
                                             .number = true,
                                             .onPressed = [this, title] { _handleKey(title); }},
                                            grid);
            // A stretch before each key and one after the last share the free width equally, so
            // three keys stand between four equal gaps.
            row->addStretch(1);
            row->addWidget(button);
            _keys.insert(title, button);
        }
        row->addStretch(1);
        gridColumn->addLayout(row);
        _rows.push_back(row);
    }
    centre->addWidget(grid, 0, Qt::AlignHCenter);

    auto *actions = new QWidget(content);
    actions->setFixedWidth(kPadWidth);
    QHBoxLayout *actionRow = evenRow();
    actions->setLayout(actionRow);
    _rows.push_back(actionRow);
    _call = new ActionButton({.icon = MaterialGlyph{PhoneGlyph::call, ZKFonts::IconStyle::filled},
                              .fillColor = ZKPalette::green,
                              .onPressed = [this] { _handleDone(); }},
                             actions);
    _delete = new ActionButton({.icon = MaterialGlyph{kBackspaceArrow, ZKFonts::IconStyle::filled},
                                .onPressed = [this] { _handleBackSpace(); },
                                .onLongPress = [this] { _handleClear(); },
                                .toolTip = tr("Backspace")},
                               actions);
    _call->setToolTip(tr("Call"));
    actionRow->addStretch(1);
    actionRow->addWidget(_call);
    actionRow->addStretch(1);
    actionRow->addWidget(_delete);
    actionRow->addStretch(1);
    centre->addWidget(actions, 0, Qt::AlignHCenter);
    centre->addStretch(1);
    scroll->setWidget(content);
    scroll->viewport()->installEventFilter(this);
    column->addWidget(scroll, 1);

    auto *back = new FloatingButton(
        PhoneGlyph::arrowBack, QStringLiteral("Back"), [] { _handleBack(); }, this);
    back->setObjectName(QStringLiteral("keypadBack"));
    pinToCorner(back, 8, 12);
}

void KeypadWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Opened as a page of its own (from the call records), the bar leads back.
    const ZKNavigator *navigator = ZKNavigator::of(this);
    // Only an index above 0 counts as pushed; without a navigator the pad is treated as part of
    // the shell.
    const bool pushed = navigator && navigator->routeIndexOf(this) > 0;
    // The bars are switched before fitting, as they may differ in height and so change what is
    // left for the keys.
    _title->setVisible(!pushed);
    _pushedTitle->setVisible(pushed);
    fitToHeight();
    // Typing goes into the number at once, unless something on top (a call
    // window) holds the keys.
    for (const QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        // Compares class names as text at every step up the parent chain, so focus on a child of
        // such a window also counts.
        if (w->inherits("CallScreenWidget") || w->inherits("AlertDialog"))
            return;
    }
    _textToController->setFocus(Qt::OtherFocusReason);
}

void KeypadWidget::keyPressEvent(QKeyEvent *event)
{
    // Shift is allowed because many keyboard layouts need it for "*", "#" and "+", and the keypad
    // modifier because number-pad keys carry it.
    const bool plain = event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier ||
                       event->modifiers() == Qt::ShiftModifier;
    const QString text = event->text();
    // The length test is needed because contains() is true for an empty text, which a key such as
    // Shift alone produces.
    if (plain && text.size() == 1 && QStringLiteral("0123456789*#+").contains(text)) {
        event->accept();
        _handleKey(text);
        return;
    }
    if (plain && event->key() == Qt::Key_Backspace) {
        event->accept();
        _handleBackSpace();
        return;
    }
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        event->accept();
        _handleDone();
        return;
    }
    // In the shell, Escape leads back as the corner's arrow does; a pad
    // pushed as a page of its own goes back with the navigator's Escape.
    const ZKNavigator *navigator = ZKNavigator::of(this);
    if (event->modifiers() == Qt::NoModifier && event->key() == Qt::Key_Escape &&
        !(navigator && navigator->routeIndexOf(this) > 0)) {
        event->accept();
        _handleBack();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool KeypadWidget::eventFilter(QObject *watched, QEvent *event)
{
    // The viewport has its height once the page's layout has placed it.
    if (watched == _scroll->viewport() && event->type() == QEvent::Resize)
        fitToHeight();
    // The resize is only observed here: the base class returns false, so the viewport still
    // handles the event itself.
    return QWidget::eventFilter(watched, event);
}

// Computes padding and key size afresh from the missing height, so a window that grows gets its
// full pad back. Take five rows: 60 too many cost 60 / 10 = 6 of padding, which leaves 6 and full
// keys. With 150 too many the padding drops to 0 and saves 120, and the remaining 30 take 6 from
// each row's keys, if the buttons allow that much.
void KeypadWidget::fitToHeight()
{
    if (_rows.empty() || !_content->layout())
        return;
    const int rows = static_cast<int>(_rows.size());
    // The content's height with full padding and full keys, taken while it has them.
    if (_rowPadding == kRowPadding && _keyShrink == 0)
        _fullHeight = _content->layout()->sizeHint().height();
    // _fullHeight keeps its unshrunk value. Measured in a shrunk state it would already contain
    // the savings, and the pad would seem to fit and grow back.
    const int over = _fullHeight - _scroll->viewport()->height();
    const auto ceilDiv = [](int a, int b) { return a > 0 ? (a + b - 1) / b : 0; };
    // The padding goes first, then every key gives up the same few pixels.
    const int padding = std::clamp(kRowPadding - ceilDiv(over, 2 * rows), 0, kRowPadding);
    // Each pixel of padding counts twice per row, above and below. Rounding up may save more than
    // needed and make this negative, which ceilDiv turns into no shrinking.
    const int left = over - 2 * rows * (kRowPadding - padding);
    const int shrink = std::clamp(ceilDiv(left, rows), 0, ActionButton::maxCircleShrink());
    if (padding != _rowPadding) {
        _rowPadding = padding;
        for (QBoxLayout *row : _rows)
            row->setContentsMargins(kRowPadding, padding, kRowPadding, padding);
    }
    if (shrink != _keyShrink) {
        _keyShrink = shrink;
        for (ActionButton *key : std::as_const(_keys))
            key->shrinkCircle(shrink);
        // These two are not in _keys, so they are shrunk separately to stay level with the digits.
        _call->shrinkCircle(shrink);
        _delete->shrinkCircle(shrink);
    }
}

// Uses no member and is static, since the back button's lambda calls it without capturing the
// page.
void KeypadWidget::_handleBack()
{
    Globals::app().homeStreamController.post(busMessage(BusAction::show_extensions));
}

void KeypadWidget::_handleKey(const QString &key)
{
    // Appends at the end wherever the cursor stands; setText() then moves the cursor there too.
    _textToController->setText(_textToController->text() + key);
}

void KeypadWidget::_handleBackSpace()
{
    const QString text = _textToController->text();
    // Takes off the last character, not the one before the cursor: "911" becomes "91".
    if (!text.isEmpty())
        _textToController->setText(text.left(text.size() - 1));
}

void KeypadWidget::_handleClear()
{
    if (!_textToController->text().isEmpty())
        _textToController->clear();
}

void KeypadWidget::_handleDone()
{
    // The number goes as one value: a "#", "&", "=" or "+" typed into it stays part of it.
    Globals::app().homeStreamController.post(busMessage(
        BusAction::dial, {{BusKey::number, _textToController->text()}, {BusKey::hasvideo, QStringLiteral("false")}}));
}
