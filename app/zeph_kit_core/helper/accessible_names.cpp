#include "app/zeph_kit_core/helper/accessible_names.h"

#include "app/zeph_kit_core/components/buttons/zk_buttons.h"
#include "app/zeph_kit_core/components/custom_texts.h"
#include "app/zeph_kit_core/extensions/widget_extension/gesture_extension.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace {

// The name this file gave a widget, so that a later change of its words
// replaces it while a name the app set is left alone.
const char *const kGivenName = "zkAccessibleGivenName";
const char *const kRole = "zkAccessibleRole";

class TapTargetAccessible final : public QAccessibleWidget {
public:
    explicit TapTargetAccessible(ZKTapTarget *target) : QAccessibleWidget(target, QAccessible::Button)
    {
        addControllingSignal(QStringLiteral("tapped()"));
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name) {
            const QString own = widget()->accessibleName();
            return own.isEmpty() ? ZKAccessible::wordsFor(widget()) : own;
        }
        return QAccessibleWidget::text(t);
    }

    QStringList actionNames() const override
    {
        return widget()->isEnabled() ? QStringList{pressAction()} : QStringList{};
    }

    void doAction(const QString &action) override
    {
        if (action != pressAction() || !widget()->isEnabled())
            return;
        // The same path as the keyboard's: the target's own key handling.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QCoreApplication::sendEvent(widget(), &press);
    }
};

QAccessibleInterface *kitFactory(const QString &, QObject *object)
{
    if (auto *target = qobject_cast<ZKTapTarget *>(object))
        return new TapTargetAccessible(target);
    if (!object || !object->isWidgetType())
        return nullptr;
    const QVariant role = object->property(kRole);
    if (role.isValid())
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Role(role.toInt()));
    return nullptr;
}

bool isGlyph(char32_t c)
{
    return (c >= 0xe000 && c <= 0xf8ff) || c >= 0xf0000;
}

// The name Qt itself would give the control: its text for a button.
QString ownName(const QWidget *w)
{
    if (const auto *button = qobject_cast<const QAbstractButton *>(w))
        return ZKAccessible::readable(button->text());
    return {};
}

// The texts a control shows, in the order they were made.
QString labelsOf(const QWidget *w)
{
    QStringList words;
    for (const QWidget *child : w->findChildren<QWidget *>()) {
        if (!child->isVisibleTo(w))
            continue;
        QString text;
        if (const auto *label = qobject_cast<const QLabel *>(child))
            text = ZKAccessible::readable(label->text());
        else if (const auto *kitText = qobject_cast<const BaseText *>(child))
            text = ZKAccessible::readable(kitText->text());
        if (!text.isEmpty())
            words << text;
    }
    return words.join(QLatin1Char(' '));
}

} // namespace

namespace ZKAccessible {

void install()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(kitFactory);
}

void setRole(QWidget *widget, QAccessible::Role role)
{
    install();
    widget->setProperty(kRole, int(role));
}

QString readable(const QString &text)
{
    QString out;
    for (const char32_t c : text.toUcs4()) {
        if (!isGlyph(c))
            out += QString::fromUcs4(&c, 1);
    }
    out.remove(QLatin1Char('&'));
    return out.simplified();
}

QString wordsFor(const QWidget *widget)
{
    if (!widget)
        return {};
    QString words = readable(widget->toolTip());
    if (words.isEmpty() && widget->parentWidget())
        words = readable(widget->parentWidget()->toolTip());
    if (!words.isEmpty())
        return words;
    if (const auto *kit = qobject_cast<const ButtonType1 *>(widget))
        words = readable(kit->title());
    if (words.isEmpty())
        words = ownName(widget);
    if (words.isEmpty())
        words = labelsOf(widget);
    if (const auto *edit = qobject_cast<const QLineEdit *>(widget); edit && words.isEmpty())
        words = readable(edit->placeholderText());
    return words;
}

void nameByWords(QWidget *widget)
{
    if (!widget || !(widget->focusPolicy() & Qt::TabFocus) || qobject_cast<ZKTapTarget *>(widget))
        return;
    const QString current = widget->accessibleName();
    const QString given = widget->property(kGivenName).toString();
    if (!current.isEmpty() && current != given)
        return;
    // A button whose text reads well is named by it, as Qt does.
    QString words;
    const auto *button = qobject_cast<const QAbstractButton *>(widget);
    const QString text = button ? button->text().remove(QLatin1Char('&')).simplified() : QString();
    if (!button || text.isEmpty() || readable(text) != text)
        words = wordsFor(widget);
    if (words == current)
        return;
    widget->setAccessibleName(words);
    widget->setProperty(kGivenName, words);
}

} // namespace ZKAccessible
