/*
 * Makes the small widgets that the users pages and forms are put together from. The functions keep
 * no state: what they build belongs to the parent passed in, and taps come back through the onTap
 * function. The field makers also hand the inner editor back through a pointer argument, because
 * the widget they return is the holder with the label and not the editor itself.
 */
#include "app/widgets/mySipAccount/adminParts.h"

#include "app/ui/components/backButton.h"
#include "app/zeph_kit_core/helper/navigation_service.h"
#include "app/zeph_kit_core/theme/kit_fonts.h"
#include "app/zeph_kit_core/theme/kit_theme.h"

#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace adminParts {

namespace {

const QString kAdminFieldOutline = QStringLiteral("border: 1px solid #9E9E9E; border-radius: 4px; padding: 8px;");

QString adminGlyphText(char32_t glyph)
{
    // The length 1 is needed because a lone character has no terminating zero. A glyph above
    // 0xFFFF becomes two QChars here, which a plain QChar could not hold.
    return QString::fromUcs4(&glyph, 1);
}

} // namespace

QLabel *plainLabel(const QString &text, double size, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // QLabel would otherwise guess the format, and a name containing tags would be rendered as
    // markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(ZKFonts::text(size, 500));
    return label;
}

QWidget *appBar(QWidget *page, const QString &title)
{
    auto *bar = new QWidget(page);
    bar->setObjectName(QStringLiteral("appBar"));
    bar->setFixedHeight(56);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 0, 16, 0);
    row->setSpacing(8);
    row->addWidget(backButton(page, bar));
    if (!title.isEmpty()) {
        auto *label = plainLabel(title, 20, bar);
        label->setObjectName(QStringLiteral("appBarTitle"));
        row->addWidget(label);
    }
    // The stretch takes the spare width, so arrow and title stay at the left, also when there is
    // no title.
    row->addStretch(1);
    return bar;
}

QAbstractButton *iconButton(char32_t glyph, const QString &tooltip, std::function<void()> onTap, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setToolTip(tooltip);
    button->setFont(ZKFonts::icon(ZKFonts::IconStyle::filled, 24));
    button->setText(adminGlyphText(glyph));
    // The function moves into the connection and lives as long as the button. It must not be
    // empty, since calling an empty std::function throws.
    QObject::connect(button, &QToolButton::clicked, button, [onTap = std::move(onTap)] { onTap(); });
    return button;
}

QAbstractButton *iconAboveWord(char32_t glyph, const QString &word, std::function<void()> onTap, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setFont(ZKFonts::text(ZKSizes::appDefaultTextSize, ZKSizes::defaultTextWeight));
    // The glyph goes on its own line in the icon font, the word below it.
    auto *column = new QVBoxLayout(button);
    column->setContentsMargins(6, 4, 6, 4);
    column->setSpacing(0);
    auto *icon = new QLabel(adminGlyphText(glyph), button);
    icon->setFont(ZKFonts::icon(ZKFonts::IconStyle::filled, 24));
    icon->setAlignment(Qt::AlignCenter);
    // Without this the label would take the press and the button below it would not click.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *label = plainLabel(word, 14, button);
    label->setAlignment(Qt::AlignCenter);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(icon);
    column->addWidget(label);
    // The button has no text of its own, so a screen reader gets the word from here.
    button->setAccessibleName(word);
    // QToolButton works out its size from its own text and icon and not from a layout inside it.
    // The hint is read after both labels are in, so it covers them.
    button->setMinimumSize(column->sizeHint());
    QObject::connect(button, &QToolButton::clicked, button, [onTap = std::move(onTap)] { onTap(); });
    return button;
}

namespace {

// The label above an outlined editor of the given class, with the hint inside.
template <typename Editor>
QWidget *labelledField(const QString &label, const QString &hint, Editor **edit, const QString &className,
                       QWidget *parent)
{
    auto *holder = new QWidget(parent);
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(plainLabel(label, 14, holder));
    auto *editor = new Editor(holder);
    editor->setPlaceholderText(hint);
    editor->setFont(ZKFonts::text(16, 500));
    // The class name must be the one of Editor, as it becomes the selector, for example "QLineEdit
    // { border: ... }".
    editor->setStyleSheet(className + QStringLiteral(" { ") + kAdminFieldOutline + QStringLiteral(" }"));
    column->addWidget(editor);
    *edit = editor;
    return holder;
}

} // namespace

QWidget *lineField(const QString &label, const QString &hint, QLineEdit **edit, QWidget *parent)
{
    return labelledField(label, hint, edit, QStringLiteral("QLineEdit"), parent);
}

QWidget *textField(const QString &label, const QString &hint, int lines, QPlainTextEdit **edit, QWidget *parent)
{
    // This call fills *edit, so the height can be set only after it. With a line spacing of 20 and
    // 3 lines the editor is 20 * 3 + 24 = 84 high; 18 of the 24 go to padding and border.
    QWidget *holder = labelledField(label, hint, edit, QStringLiteral("QPlainTextEdit"), parent);
    (*edit)->setFixedHeight(QFontMetrics((*edit)->font()).lineSpacing() * lines + 24);
    return holder;
}

QWidget *card(QWidget *parent)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("adminCard"));
    // The selector names the object because QLabel is a QFrame too, and labels inside the card
    // would otherwise get the same background.
    frame->setStyleSheet(QStringLiteral("QFrame#adminCard { background: white; border-radius: 8px; }"));
    return frame;
}

} // namespace adminParts
