#include "app/ui/components/backButton.h"

#include "app/zeph_kit_core/helper/navigation_service.h"
#include "app/zeph_kit_core/theme/kit_fonts.h"

#include <QObject>
#include <QPointer>
#include <QToolButton>

namespace {
constexpr char16_t kArrowBackGlyph = 0xe5c4;
}

QAbstractButton *backButton(QWidget *page, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("back"));
    button->setAutoRaise(true);
    button->setToolTip(QObject::tr("Back"));
    button->setFont(ZKFonts::icon(ZKFonts::IconStyle::filled, 24));
    button->setText(QString(QChar(kArrowBackGlyph)));
    QObject::connect(button, &QToolButton::clicked, button, [target = QPointer<QWidget>(page)] {
        if (target)
            NavigationService::instance().closePopup(target);
    });
    return button;
}
