#include "app/widgets/login/loginPage2_controls.h"

#include "app/zeph_kit_core/components/common_components.h"
#include "app/zeph_kit_core/components/custom_texts.h"
#include "app/zeph_kit_core/components/loader/loader1.h"
#include "app/zeph_kit_core/theme/kit_fonts.h"
#include "app/zeph_kit_core/theme/kit_theme.h"
#include "app/zeph_kit_core/theme/theme_icon.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace loginControls {

namespace {
const QString kFieldStyle = QStringLiteral(
    "QLineEdit { border: 1px solid #9E9E9E; border-radius: 8px; padding: 10px; background: white; color: #343434; }"
    "QLineEdit:focus { border: 1px solid #208E7D; }");
}

QWidget *title(const QString &text)
{
    return new Heading4Text(text, {.weight = 700});
}

QWidget *caption(const QString &text)
{
    return new BodyMediumText(text, {.weight = 600, .color = ZKPalette::darkText});
}

QLineEdit *field(const QString &name, const QString &hint)
{
    auto *edit = new QLineEdit();
    edit->setObjectName(name);
    edit->setPlaceholderText(hint);
    edit->setFont(ZKFonts::text(16));
    edit->setStyleSheet(kFieldStyle);
    return edit;
}

void hideText(QLineEdit *edit)
{
    edit->setEchoMode(QLineEdit::Password);
    // U+2022, whatever the style's own mask character is.
    edit->setStyleSheet(kFieldStyle + QStringLiteral("QLineEdit { lineedit-password-character: 8226; }"));
}

QPushButton *mainButton(const QString &name, const QString &text)
{
    auto *button = new QPushButton(text);
    button->setObjectName(name);
    button->setFont(ZKFonts::text(ZKSizes::buttonTitleSize, ZKSizes::buttonTitleWeight));
    button->setMinimumHeight(ZKSizes::buttonHeight);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { background: #208E7D; color: white; border: none; "
                                         "border-radius: 25px; } QPushButton:pressed { background: #1A7366; }"));
    return button;
}

QPushButton *socialButton(const QString &name, const QString &text, const QString &picture)
{
    auto *button = new QPushButton(QIcon(picture), text);
    button->setObjectName(name);
    button->setIconSize(QSize(24, 24));
    button->setFont(ZKFonts::text(ZKSizes::buttonTitleSize, 700));
    button->setMinimumHeight(ZKSizes::buttonHeight);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { background: white; color: #343434; border: 1px solid #9E9E9E; "
                                         "border-radius: 25px; } QPushButton:pressed { background: #F1F1F1; }"));
    return button;
}

QPushButton *link(const QString &name, const QString &text)
{
    auto *button = new QPushButton(text);
    button->setObjectName(name);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(ZKFonts::text(ZKSizes::appDefaultTextSize, 700));
    button->setStyleSheet(QStringLiteral("QPushButton { color: #208E7D; border: none; padding: 4px; }"));
    return button;
}

QWidget *orDivider()
{
    auto *row = new QWidget();
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->addWidget(common_components::divider(1, ZKPalette::grey), 1, Qt::AlignVCenter);
    layout->addWidget(new BodyMediumText(QStringLiteral("OR"), {.color = ZKPalette::slate}));
    layout->addWidget(common_components::divider(1, ZKPalette::grey), 1, Qt::AlignVCenter);
    return row;
}

QWidget *makeLoader(QWidget *parent)
{
    auto *loader = new ZKLoader1(10, 8, ZKPalette::black, ZKPalette::black54, ZKPalette::grey,
                                 std::chrono::milliseconds(800), parent);
    loader->setObjectName(QStringLiteral("loader"));
    return loader;
}

QToolButton *eyeButton(const QString &name)
{
    auto *eye = new QToolButton();
    eye->setObjectName(name);
    eye->setCursor(Qt::PointingHandCursor);
    eye->setAutoRaise(true);
    eye->setFont(ZKFonts::icon(ZKFonts::IconStyle::outlined, 20));
    return eye;
}

void setEyeGlyph(QToolButton *eye, bool hidden)
{
    const ZKIconGlyph &glyph = zkIconGlyph(hidden ? ZKIcon::visibilityOutlined : ZKIcon::visibilityOffOutlined);
    const char32_t code = glyph.codepoint;
    eye->setText(QString::fromUcs4(&code, 1));
    // What a press does, for the pointer's hover and a screen reader.
    eye->setToolTip(hidden ? QObject::tr("Show password") : QObject::tr("Hide password"));
}

} // namespace loginControls
