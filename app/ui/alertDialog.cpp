#include "app/ui/alertDialog.h"

#include "app/zeph_kit_core/components/custom_texts.h"
#include "app/zeph_kit_core/components/kit_box.h"
#include "app/zeph_kit_core/helper/focus_look.h"
#include "app/zeph_kit_core/theme/kit_fonts.h"
#include "app/zeph_kit_core/theme/kit_theme.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kCardRadius = 28;
constexpr int kCardPadding = 24;
constexpr int kMinCardWidth = 280;
constexpr int kMaxCardWidth = 560;
constexpr int kWindowMargin = 40;

QList<QPointer<AlertDialog>> &openList()
{
    static QList<QPointer<AlertDialog>> list;
    return list;
}

} // namespace

AlertDialog *AlertDialog::open(const QWidget *context, const QString &title, QWidget *content,
                               std::vector<Action> actions, bool barrierDismissible)
{
    QWidget *window = context ? context->window() : nullptr;
    if (!window || !window->isVisible())
        window = QApplication::activeWindow();
    if (!window && context)
        window = context->window();
    if (!window) {
        delete content;
        return nullptr;
    }
    auto *dialog = new AlertDialog(window, title, content, std::move(actions), barrierDismissible);
    openList().append(dialog);
    return dialog;
}

AlertDialog *AlertDialog::open(const QWidget *context, const QString &title, const QString &text,
                               std::vector<Action> actions, bool barrierDismissible)
{
    QLabel *label = makeAppText(text, 14, 400, ZKPalette::darkText);
    label->setWordWrap(true);
    return open(context, title, label, std::move(actions), barrierDismissible);
}

QList<AlertDialog *> AlertDialog::openDialogs()
{
    QList<AlertDialog *> result;
    for (const QPointer<AlertDialog> &d : std::as_const(openList())) {
        if (d && !d->_closed)
            result.append(d);
    }
    return result;
}

AlertDialog::AlertDialog(QWidget *window, const QString &title, QWidget *content, std::vector<Action> actions,
                         bool barrierDismissible)
    : QWidget(window), _title(title), _content(content), _actions(std::move(actions)),
      _barrierDismissible(barrierDismissible)
{
    setObjectName(QStringLiteral("AlertDialog"));
    auto *card = new ZKBox(this);
    card->setObjectName(QStringLiteral("AlertDialogCard"));
    card->setFill(ZKPalette::white);
    card->setRadius(kCardRadius);
    _card = card;
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
    column->setSpacing(16);
    QLabel *heading = makeAppText(title, 24, 400, ZKPalette::darkText);
    heading->setWordWrap(true);
    column->addWidget(heading);
    if (content)
        column->addWidget(content);
    auto *row = new QHBoxLayout();
    row->addStretch(1);
    for (std::size_t i = 0; i < _actions.size(); ++i) {
        auto *button = new QPushButton(_actions[i].label, card);
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setFont(ZKFonts::appDefault(14, 500));
        button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 10px 12px; color: %1; }")
                                  .arg(QApplication::palette().color(QPalette::Highlight).name()));
        connect(button, &QPushButton::clicked, this, [this, i] {
            if (_closed)
                return;
            if (_actions[i].onTap)
                _actions[i].onTap(this);
        });
        _buttons.append(button);
        row->addWidget(button);
    }
    column->addLayout(row);

    _focusBefore = QApplication::focusWidget();
    window->installEventFilter(this);
    place();
    show();
    raise();
    QWidget *first = defaultButton();
    if (!first)
        first = ZKFocus::firstField(this);
    if (!first)
        first = ZKFocus::firstControl(this);
    if (first)
        first->setFocus(Qt::OtherFocusReason);
    else
        setFocus(Qt::OtherFocusReason);
}

QPushButton *AlertDialog::defaultButton() const
{
    for (std::size_t i = 0; i < _actions.size(); ++i) {
        if (_actions[i].isDefault)
            return _buttons[qsizetype(i)];
    }
    return _buttons.size() == 1 ? _buttons.first() : nullptr;
}

void AlertDialog::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    const bool plain = event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
    if (plain && key == Qt::Key_Escape) {
        event->accept();
        if (_barrierDismissible)
            dismiss();
        return;
    }
    if (plain && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        event->accept();
        if (QPushButton *button = defaultButton())
            button->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool AlertDialog::focusNextPrevChild(bool next)
{
    ZKFocus::cycleWithin(this, next);
    return true;
}

QPushButton *AlertDialog::button(const QString &label) const
{
    for (QPushButton *b : _buttons) {
        if (b->text() == label)
            return b;
    }
    return nullptr;
}

void AlertDialog::dismiss()
{
    if (_closed)
        return;
    _closed = true;
    if (parentWidget())
        parentWidget()->removeEventFilter(this);
    // The focus goes back before the dialog hides: hidden with the focus,
    // it would pass it on to the next control of the window first.
    const bool hadFocus = isAncestorOf(QApplication::focusWidget());
    // Used by keys, the dialog gives the focus back with its look.
    const QWidget *ringed = ZKFocusLook::ringedWidget();
    const bool byKeys = ringed && isAncestorOf(ringed);
    if (hadFocus && _focusBefore && _focusBefore->isVisible())
        _focusBefore->setFocus(byKeys ? Qt::TabFocusReason : Qt::OtherFocusReason);
    hide();
    Q_EMIT closed();
    deleteLater();
}

void AlertDialog::place()
{
    QWidget *window = parentWidget();
    if (!window)
        return;
    setGeometry(window->rect());
    const int width =
        std::clamp(window->width() - 2 * kWindowMargin, std::min(kMinCardWidth, window->width()), kMaxCardWidth);
    const int height = std::min(
        _card->heightForWidth(width) > 0 ? _card->heightForWidth(width) : _card->sizeHint().height(), window->height());
    _card->setGeometry((window->width() - width) / 2, (window->height() - height) / 2, width, height);
    raise();
}

bool AlertDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded))
        place();
    return QWidget::eventFilter(watched, event);
}

void AlertDialog::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), ZKPalette::barrier);
}

// Presses on the veil stay here: nothing below a modal dialog takes input.
void AlertDialog::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void AlertDialog::mouseReleaseEvent(QMouseEvent *event)
{
    if (_barrierDismissible && !_card->geometry().contains(event->position().toPoint()))
        dismiss();
}
